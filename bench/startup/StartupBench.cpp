// Start-up time of the full program against a bare Win32 window of the same
// size (the platform's floor for showing a window): from process creation
// until its window is visible and its client area painted. The two start in
// alternating pairs, the order flipping every pair, so that the machine's
// load reaches both alike. Prints the minimums and medians, the ratio of the
// minimums and the median of the per-pair ratios; the last lines are
// "NAME: RATIO".
// Usage: bench_startup [PROGRAM [FLOOR]], exe names in the benchmark's folder;
// by default Tamvoril.exe against bench_bare_window.exe.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string BinDir()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of('\\'));
}

struct FindData {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindVisible(HWND window, LPARAM parameter)
{
    auto* data = reinterpret_cast<FindData*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == data->processId && IsWindowVisible(window) && !GetWindow(window, GW_OWNER) &&
        (GetWindowLongA(window, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) {
        data->found = window;
        return FALSE;
    }
    return TRUE;
}

COLORREF ScreenPixel(POINT at)
{
    HDC screen = GetDC(nullptr);
    COLORREF color = GetPixel(screen, at.x, at.y);
    ReleaseDC(nullptr, screen);
    return color;
}

// Milliseconds from CreateProcess until the window shows and its client area
// (a spot below the buttons) no longer shows what was there before; -1 on failure.
double TimeToPaintedWindow(const std::string& exe)
{
    // The window comes up centred; this spot lies in its client area below the buttons.
    POINT spot = {(GetSystemMetrics(SM_CXSCREEN) - 300) / 2 + 20,
                  (GetSystemMetrics(SM_CYSCREEN) - 115) / 2 + 100};
    const COLORREF before = ScreenPixel(spot);
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::vector<char> commandLine(exe.begin(), exe.end());
    commandLine.push_back('\0');
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, BinDir().c_str(),
                        &startup, &process))
        return -1;
    FindData data = {process.dwProcessId, nullptr};
    double result = -1;
    for (int i = 0; i < 20000; ++i) {
        if (!data.found)
            EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&data));
        if (data.found && ScreenPixel(spot) != before) {
            QueryPerformanceCounter(&end);
            result = double(end.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart);
            break;
        }
        Sleep(1);
    }
    if (data.found)
        PostMessageA(data.found, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 5000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    Sleep(300); // let the desktop repaint where the window was
    return result;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double Min(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

} // namespace

int main(int argc, char** argv)
{
    const std::string programName = argc > 1 ? argv[1] : "Tamvoril.exe";
    const std::string bareName = argc > 2 ? argv[2] : "bench_bare_window.exe";
    const std::string program = BinDir() + "\\" + programName;
    const std::string bare = BinDir() + "\\" + bareName;
    const int pairs = 21;
    std::vector<double> programTimes, bareTimes, pairRatios;
    TimeToPaintedWindow(bare); // warm the file cache and the desktop
    TimeToPaintedWindow(program);
    for (int i = 0; i < pairs; ++i) {
        double b = 0, p = 0;
        if (i % 2 == 0) {
            b = TimeToPaintedWindow(bare);
            p = TimeToPaintedWindow(program);
        } else {
            p = TimeToPaintedWindow(program);
            b = TimeToPaintedWindow(bare);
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
    std::printf("  floor: %-30s min %8.1f ms   median %8.1f ms\n", bareName.c_str(), Min(bareTimes),
                Median(bareTimes));
    std::printf("  %-37s min %8.1f ms   median %8.1f ms\n", programName.c_str(), Min(programTimes),
                Median(programTimes));
    if (pairRatios.empty() || bareTimes.empty() || programTimes.empty())
        return 1;
    std::printf("startup/bare-min: %.2f\n", Min(programTimes) / Min(bareTimes));
    std::printf("startup/bare-median-of-pairs: %.2f\n", Median(pairRatios));
    return 0;
}
