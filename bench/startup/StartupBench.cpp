// Start-up time of the full program against a bare Win32 window of the same
// size (the platform's floor for showing a window): from process creation
// until its window is visible and its client area painted. The two start in
// alternating pairs, the order flipping every pair, so that the machine's
// load reaches both alike. Prints the minimums and medians, the ratio of the
// minimums and the median of the per-pair ratios; the last lines are
// "NAME: RATIO".
// Usage: bench_startup [PROGRAM [FLOOR]], exe names in the benchmark's folder;
// by default Tamvoril.exe against bench_bare_window.exe.
//
// The watching must cost the starting process as little as possible: it
// shares the wineserver and the two cores with it. Enumerating the windows
// takes some 0.7 ms of server calls here, so the watch reads one pixel
// through a screen DC kept for the whole run (some 10 us) and enumerates only
// once that pixel has changed.
//
// While a start is timed, one core is kept busy by a spinning thread. On
// this virtual machine an idle core is slow to wake, and a start is
// thousands of round trips to the wineserver and the X server, each of which
// then may pay that wake: starts came out between 50 and 190 ms, and the
// ratio of minimums swung from 1.1 to 1.9 between runs of the same builds.
// With a core kept awake both variants start in 46-65 ms, and two runs of
// the bare window against itself give 1.00.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/MainWindow.h"
#include "bench/BenchStats.h"
#include "tests/support/TestSupport.h"

namespace {

// The pause before each start, after the one before has ended.
constexpr DWORD kSettleMs = 300;

// The window the process shows: the first visible one, or the window that
// owns it (a shadow stands above the window it belongs to).
HWND ShownWindowOf(DWORD processId)
{
    HWND window = test::FindTopWindow(processId, nullptr, true);
    return window ? GetAncestor(window, GA_ROOTOWNER) : nullptr;
}

// Keeps one core busy for as long as it lives.
class BusyCore final {
public:
    BusyCore()
        : thread_([this] {
              while (!stop_.load(std::memory_order_relaxed)) {
              }
          })
    {
    }
    ~BusyCore()
    {
        stop_ = true;
        thread_.join();
    }
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The screen's DC, kept: taking one for each look costs more than the look.
class ScreenSpot final {
public:
    explicit ScreenSpot(POINT at) : at_(at), screen_(GetDC(nullptr)) {}
    ~ScreenSpot() { ReleaseDC(nullptr, screen_); }
    ScreenSpot(const ScreenSpot&) = delete;
    ScreenSpot& operator=(const ScreenSpot&) = delete;
    COLORREF Pixel() const { return GetPixel(screen_, at_.x, at_.y); }

private:
    POINT at_;
    HDC screen_;
};

// Milliseconds from CreateProcess until the window shows and its client area
// (a spot below the buttons) no longer shows what was there before; -1 on failure.
double TimeToPaintedWindow(const std::string& exe, const ScreenSpot& spot)
{
    const COLORREF before = spot.Pixel();
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    const std::string folder = test::BinDir();
    test::Process process;
    HWND window = nullptr;
    double result = -1;
    {
        const BusyCore busy;
        QueryPerformanceCounter(&start);
        if (!process.Start(exe, "", folder))
            return -1;
        // Looked at every millisecond, not at WaitUntil's pace: this is the measurement.
        for (int i = 0; i < 20000; ++i) {
            if (spot.Pixel() != before) {
                QueryPerformanceCounter(&end);
                // Painted by this process: its window is visible.
                window = ShownWindowOf(process.Id());
                if (window) {
                    result = double(end.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart);
                    break;
                }
            }
            Sleep(1);
        }
    }
    if (!window)
        window = ShownWindowOf(process.Id());
    if (window)
        PostMessageA(window, WM_CLOSE, 0, 0);
    if (process.Wait(5000) == STILL_ACTIVE)
        process.Kill();
    // The next start is timed against the desktop as it was.
    test::WaitUntil([&] { return spot.Pixel() == before; }, 2000);
    // The program that just went is still being torn down for a while after
    // the desktop shows again (in the wineserver, X and the desktop process):
    // a start begun at once ran up to twice as slow and spread twice as wide.
    Sleep(kSettleMs);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string programName = argc > 1 ? argv[1] : "Tamvoril.exe";
    const std::string bareName = argc > 2 ? argv[2] : "bench_bare_window.exe";
    const std::string program = test::BinDir() + "\\" + programName;
    const std::string bare = test::BinDir() + "\\" + bareName;
    const int pairs = 41;
    std::vector<double> programTimes, bareTimes, pairRatios;
    // The window comes up centred; this spot lies in its client area below the buttons.
    const ScreenSpot spot({(GetSystemMetrics(SM_CXSCREEN) - MainWindow::kWidth) / 2 + 20,
                           (GetSystemMetrics(SM_CYSCREEN) - MainWindow::kHeight) / 2 + 100});
    TimeToPaintedWindow(bare, spot); // warm the file cache and the desktop
    TimeToPaintedWindow(program, spot);
    for (int i = 0; i < pairs; ++i) {
        double b = 0, p = 0;
        if (i % 2 == 0) {
            b = TimeToPaintedWindow(bare, spot);
            p = TimeToPaintedWindow(program, spot);
        } else {
            p = TimeToPaintedWindow(program, spot);
            b = TimeToPaintedWindow(bare, spot);
        }
        if (b > 0)
            bareTimes.push_back(b);
        if (p > 0)
            programTimes.push_back(p);
        if (b > 0 && p > 0)
            pairRatios.push_back(p / b);
    }
    std::printf("start-up to painted window, %d alternating pairs (%zu complete)\n", pairs,
                pairRatios.size());
    std::printf("  floor: %-30s min %8.1f ms   median %8.1f ms\n", bareName.c_str(), MinOf(bareTimes),
                MedianOf(bareTimes));
    std::printf("  %-37s min %8.1f ms   median %8.1f ms\n", programName.c_str(), MinOf(programTimes),
                MedianOf(programTimes));
    if (pairRatios.empty() || bareTimes.empty() || programTimes.empty())
        return 1;
    std::printf("startup/bare-min: %.2f\n", MinOf(programTimes) / MinOf(bareTimes));
    std::printf("startup/bare-median-of-pairs: %.2f\n", MedianOf(pairRatios));
    return 0;
}
