// Times the shadow against the platform's own floor, measured in the same
// run: a repaint against UpdateLayeredWindow alone at the same size, and a
// shadowed host move against moving two plain windows. Variants alternate
// round by round (the order turning every round), so that drift in the
// machine's load reaches both alike; each prints its minimum and median.
// The last lines are "NAME: RATIO", one per figure.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "appearance/ShadowPainting.h"
#include "appearance/ShadowReference.h"
#include "appearance/WindowShadow.h"
#include "bench/BenchStats.h"
#include "common/Dib.h"
#include "common/Owner.h"

namespace {

double NowMicroseconds()
{
    static const double perSecond = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1e6 / perSecond;
}

void Pump()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

struct Samples {
    std::vector<double> values;
    double Min() const { return MinOf(values); }
    double Median() const { return MedianOf(values); }
};

using Variant = std::function<void(int round)>;

// Runs the variants round after round, each timed on its own; the order of
// the variants turns by one every round.
std::vector<Samples> Alternate(const std::vector<Variant>& variants, int rounds)
{
    std::vector<Samples> samples(variants.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t k = 0; k < variants.size(); ++k) {
            const size_t which = (k + static_cast<size_t>(round)) % variants.size();
            const double start = NowMicroseconds();
            variants[which](round);
            samples[which].values.push_back(NowMicroseconds() - start);
        }
    return samples;
}

void PrintSamples(const char* what, const Samples& s)
{
    std::printf("  %-44s min %9.1f us   median %9.1f us\n", what, s.Min(), s.Median());
}

HWND MakeWindow(int x, int y, int width, int height)
{
    WNDCLASSEXA info{};
    info.cbSize = sizeof(info);
    info.lpfnWndProc = &DefWindowProcA;
    info.hInstance = GetModuleHandleA(nullptr);
    info.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    info.lpszClassName = "ShadowBenchHost";
    RegisterClassExA(&info);
    HWND window = CreateWindowExA(0, "ShadowBenchHost", "bench", WS_POPUP, x, y, width, height, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    Pump();
    return window;
}

struct Ratio {
    std::string name;
    double value;
};

// A repaint of the program's shadow (grey, size 7) at width x height against
// UpdateLayeredWindow alone on the same window with the picture ready.
void BenchRepaint(int width, int height, int rounds, std::vector<Ratio>* ratios)
{
    const int size = 7;
    HWND host = MakeWindow(20, 20, width - 2 * size, height - 2 * size);
    WindowShadow::Attach(host, 0x808080, size);
    HWND shadow = static_cast<HWND>(GetPropA(host, WindowShadow::kShadowProperty));

    BITMAPINFO info = Dib32Info(width, height);
    MemoryDc readyDc(CreateCompatibleDC(nullptr));
    GdiBitmap ready(CreateDIBSection(readyDc.get(), &info, DIB_RGB_COLORS, nullptr, nullptr, 0));
    SelectedObject selected(readyDc.get(), ready.get());
    PaintShadowPicture(readyDc.get(), width, height, 0x808080, size);
    WindowDc windowDc(shadow);
    SIZE extent{width, height};
    POINT origin{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};

    ShadowBitmap kept;
    const std::vector<Variant> variants = {
        [&](int) { WindowShadow::Repaint(host, width, height); },
        [&](int) {
            UpdateLayeredWindow(shadow, windowDc.get(), nullptr, &extent, readyDc.get(), &origin, 0, &blend,
                                ULW_ALPHA);
        },
        // Where a repaint's time goes: the kept picture alone, and the
        // whole repaint as it was, into a fresh bitmap every time.
        [&](int) { kept.Paint(width, height, 0x808080, size); },
        [&](int) {
            WindowDc dc(shadow);
            MemoryDc memoryDc(CreateCompatibleDC(dc.get()));
            GdiBitmap bitmap(CreateDIBSection(memoryDc.get(), &info, DIB_RGB_COLORS, nullptr, nullptr, 0));
            SelectedObject into(memoryDc.get(), bitmap.get());
            PaintShadowPicture(memoryDc.get(), width, height, 0x808080, size);
            UpdateLayeredWindow(shadow, dc.get(), nullptr, &extent, memoryDc.get(), &origin, 0, &blend,
                                ULW_ALPHA);
        },
    };
    Alternate(variants, 10); // warm-up
    const std::vector<Samples> s = Alternate(variants, rounds);
    std::printf("repaint %d x %d, %d alternating rounds:\n", width, height, rounds);
    PrintSamples("Repaint", s[0]);
    PrintSamples("floor: UpdateLayeredWindow alone", s[1]);
    PrintSamples("of which the kept picture alone", s[2]);
    PrintSamples("the fresh-bitmap repaint it replaced", s[3]);
    const std::string name = "repaint-" + std::to_string(width) + "x" + std::to_string(height);
    std::printf("  ratio to floor: min %.2f, median %.2f\n", s[0].Min() / s[1].Min(),
                s[0].Median() / s[1].Median());
    ratios->push_back({name + "/floor", s[0].Median() / s[1].Median()});
    ratios->push_back({name + "/floor-min", s[0].Min() / s[1].Min()});

    DestroyWindow(host);
    Pump();
}

// A move of a shadowed host against moving two plain windows (what the
// shadow makes of one move: two windows placed), both set up and warmed
// beforehand; one plain window's move for scale.
void BenchMove(int rounds, std::vector<Ratio>* ratios)
{
    HWND host = MakeWindow(60, 40, 300, 115);
    WindowShadow::Attach(host, 0x808080, 7);
    HWND first = MakeWindow(60, 260, 300, 115);
    HWND second = MakeWindow(60, 480, 300, 115);
    const auto moveTo = [](HWND window, int x, int y) {
        SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    // Every round moves each window to the other of two places.
    const std::vector<Variant> variants = {
        [&](int round) {
            moveTo(host, 60 + (round & 1) * 20, 40);
            Pump();
        },
        [&](int round) {
            moveTo(first, 60 + (round & 1) * 20, 260);
            moveTo(second, 60 + (round & 1) * 20, 480);
            Pump();
        },
        [&](int round) {
            // The same window as above, moved again within the round.
            moveTo(first, 70 + (round & 1) * 20, 260);
            Pump();
        },
    };
    Alternate(variants, 50); // warm-up
    const std::vector<Samples> s = Alternate(variants, rounds);
    std::printf("move, %d alternating rounds, per-move times:\n", rounds);
    PrintSamples("shadowed host", s[0]);
    PrintSamples("floor: two plain windows", s[1]);
    PrintSamples("one plain window", s[2]);
    std::printf("  ratio to two windows: min %.2f, median %.2f; to one window: median %.2f\n",
                s[0].Min() / s[1].Min(), s[0].Median() / s[1].Median(), s[0].Median() / s[2].Median());
    ratios->push_back({"move/two-window-floor", s[0].Median() / s[1].Median()});
    ratios->push_back({"move/two-window-floor-min", s[0].Min() / s[1].Min()});

    DestroyWindow(second);
    DestroyWindow(first);
    DestroyWindow(host);
    Pump();
}

} // namespace

int main()
{
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);

    std::vector<Ratio> ratios;
    BenchRepaint(314, 129, 500, &ratios);
    BenchRepaint(1280, 720, 100, &ratios);
    BenchMove(1000, &ratios);
    for (const Ratio& r : ratios)
        std::printf("%s: %.2f\n", r.name.c_str(), r.value);
    return 0;
}
