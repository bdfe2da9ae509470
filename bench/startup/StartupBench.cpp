// Start-up time of the full program against a bare Win32 window of the same
// size: from process creation until its window is visible and its client
// area painted. Prints the medians and their ratio.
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

} // namespace

int main()
{
    const std::string program = BinDir() + "\\Tamvoril.exe";
    const std::string bare = BinDir() + "\\bench_bare_window.exe";
    const int runs = 7;
    std::vector<double> programTimes, bareTimes;
    TimeToPaintedWindow(bare); // warm the file cache and the desktop
    TimeToPaintedWindow(program);
    for (int i = 0; i < runs; ++i) {
        double b = TimeToPaintedWindow(bare);
        double p = TimeToPaintedWindow(program);
        if (b > 0)
            bareTimes.push_back(b);
        if (p > 0)
            programTimes.push_back(p);
    }
    const double bareMedian = Median(bareTimes), programMedian = Median(programTimes);
    std::printf("start-up to painted window, median of %d runs\n", runs);
    std::printf("  bare Win32 window: %8.1f ms (%zu good runs)\n", bareMedian, bareTimes.size());
    std::printf("  Tamvoril         : %8.1f ms (%zu good runs)\n", programMedian, programTimes.size());
    if (bareMedian > 0)
        std::printf("  ratio            : %8.2f (aim: at most 1.30)\n", programMedian / bareMedian);
    return programTimes.empty() || bareTimes.empty() ? 1 : 0;
}
