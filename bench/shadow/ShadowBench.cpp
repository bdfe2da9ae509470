// Times a shadow repaint at the program's own size and at 1280 x 720, and a
// shadowed host move against the same move without a shadow.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdio>

#include "appearance/ShadowPainting.h"
#include "appearance/WindowShadow.h"
#include "common/Dib.h"
#include "common/Owner.h"

namespace {

double Now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void Pump()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

HWND MakeHost(int width, int height)
{
    WNDCLASSEXA info{};
    info.cbSize = sizeof(info);
    info.lpfnWndProc = &DefWindowProcA;
    info.hInstance = GetModuleHandleA(nullptr);
    info.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    info.lpszClassName = "ShadowBenchHost";
    RegisterClassExA(&info);
    HWND host = CreateWindowExA(0, "ShadowBenchHost", "bench", WS_POPUP, 100, 100, width, height, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(host, SW_SHOWNORMAL);
    Pump();
    return host;
}

double MicrosecondsPerRepaint(int width, int height, int rounds)
{
    HWND host = MakeHost(width - 14, height - 14);
    WindowShadow::Attach(host, 0x808080, 7);
    WindowShadow::Repaint(host, width, height);
    const double start = Now();
    for (int i = 0; i < rounds; ++i)
        WindowShadow::Repaint(host, width, height);
    const double elapsed = Now() - start;
    DestroyWindow(host);
    Pump();
    return elapsed * 1e6 / rounds;
}

// The picture alone, into a fresh DIB, without the layered window update:
// where a repaint's time goes.
double MicrosecondsPerPicture(int width, int height, int rounds, bool direct)
{
    BITMAPINFO info = Dib32Info(width, height);
    const double start = Now();
    for (int i = 0; i < rounds; ++i) {
        MemoryDc dc(CreateCompatibleDC(nullptr));
        GdiBitmap bitmap(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, nullptr, nullptr, 0));
        SelectedObject selected(dc.get(), bitmap.get());
        if (direct)
            PaintShadowRingsDirectly(dc.get(), width, height, 0x808080, 7);
        else
            PaintShadowPicture(dc.get(), width, height, 0x808080, 7);
    }
    return (Now() - start) * 1e6 / rounds;
}

double SecondsForMoves(bool shadowed, int rounds)
{
    HWND host = MakeHost(300, 115);
    if (shadowed)
        WindowShadow::Attach(host, 0x808080, 7);
    const double start = Now();
    for (int i = 0; i < rounds; ++i) {
        SetWindowPos(host, nullptr, 100 + i % 300, 100 + i % 200, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        Pump();
    }
    const double elapsed = Now() - start;
    DestroyWindow(host);
    Pump();
    return elapsed;
}

} // namespace

int main()
{
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);

    std::printf("repaint 314 x 129:   %8.1f us\n", MicrosecondsPerRepaint(314, 129, 500));
    std::printf("repaint 1280 x 720:  %8.1f us\n", MicrosecondsPerRepaint(1280, 720, 50));
    std::printf("picture 314 x 129:   %8.1f us (rings across the whole bitmap: %.1f us)\n",
                MicrosecondsPerPicture(314, 129, 500, false), MicrosecondsPerPicture(314, 129, 100, true));
    std::printf("picture 1280 x 720:  %8.1f us (rings across the whole bitmap: %.1f us)\n",
                MicrosecondsPerPicture(1280, 720, 50, false), MicrosecondsPerPicture(1280, 720, 10, true));
    const int moves = 1000;
    SecondsForMoves(true, 50); // warm-up
    const double plain = SecondsForMoves(false, moves);
    const double shadowed = SecondsForMoves(true, moves);
    std::printf("move without shadow: %8.1f us\n", plain * 1e6 / moves);
    std::printf("move with shadow:    %8.1f us\n", shadowed * 1e6 / moves);
    std::printf("shadowed / plain:    %8.2f\n", shadowed / plain);
    return 0;
}
