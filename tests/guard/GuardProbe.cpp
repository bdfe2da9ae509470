// A small program that runs the single-instance guard the way a caller would,
// so tests can watch a first and a second copy from outside.
//
// Arguments (each optional; a missing one is "not given"):
//   out=PATH       lines are appended here: "returned event=..." when the guard
//                  returns, "exit event=... text=..." from the exit routine
//   event=TEXT     eventName given (may be empty)
//   notice=0|1  text=TEXT  style=N  activate=0|1   the other guard arguments
//   mainwindow     a hidden window exists while the guard runs, shown after it
//   shadow         plus an owned, never-activated popup above it, shown too
//   wait=MS        after the guard returns, pump messages this long (default 0)
//   noguard        do not call the guard (a plain process to be searched for)
//   gate=NAME      write "ready" to out, then wait until the named event is set,
//                  so that many copies can reach the guard at the same instant
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/SingleInstanceGuard.h"

namespace {

// The probe's own state, reachable from the exit routine.
struct ProbeState {
    std::string outPath;
    std::optional<std::string> eventName;
    std::optional<std::string> noticeText;
};
ProbeState probe;

void AppendLine(const std::string& line)
{
    if (probe.outPath.empty())
        return;
    if (FILE* f = std::fopen(probe.outPath.c_str(), "ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

void WriteExitLine()
{
    AppendLine("exit event=" + probe.eventName.value_or("<none>") +
               " text=" + probe.noticeText.value_or("<none>"));
}

LRESULT CALLBACK ProbeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY && !GetWindow(window, GW_OWNER))
        PostQuitMessage(0);
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateProbeWindow(const char* className, DWORD exStyle, DWORD style, HWND owner, int x, int y, int width,
                       int height)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ProbeWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    return CreateWindowExA(exStyle, className, className, style, x, y, width, height, owner, nullptr,
                           wc.hInstance, nullptr);
}

bool StartsWith(const std::string& s, const char* prefix, std::string* rest)
{
    size_t n = std::char_traits<char>::length(prefix);
    if (s.compare(0, n, prefix) != 0)
        return false;
    *rest = s.substr(n);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<bool> showNotice, activateFirst;
    std::optional<uint32_t> noticeStyle;
    bool mainWindow = false, shadow = false, guard = true;
    DWORD waitMs = 0;
    std::string gateName;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value;
        if (StartsWith(arg, "out=", &value))
            probe.outPath = value;
        else if (StartsWith(arg, "event=", &value))
            probe.eventName = value;
        else if (StartsWith(arg, "notice=", &value))
            showNotice = value == "1";
        else if (StartsWith(arg, "text=", &value))
            probe.noticeText = value;
        else if (StartsWith(arg, "style=", &value))
            noticeStyle = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 0));
        else if (StartsWith(arg, "activate=", &value))
            activateFirst = value == "1";
        else if (StartsWith(arg, "wait=", &value))
            waitMs = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 0));
        else if (StartsWith(arg, "gate=", &value))
            gateName = value;
        else if (arg == "mainwindow")
            mainWindow = true;
        else if (arg == "shadow")
            shadow = true;
        else if (arg == "noguard")
            guard = false;
    }
    std::atexit(WriteExitLine);

    if (!gateName.empty()) {
        HANDLE gate = OpenEventA(SYNCHRONIZE, FALSE, gateName.c_str());
        AppendLine("ready");
        if (gate) {
            WaitForSingleObject(gate, 30000);
            CloseHandle(gate);
        }
    }

    HWND probeMain = nullptr;
    if (mainWindow)
        probeMain = CreateProbeWindow("GuardProbeMain", 0, WS_OVERLAPPEDWINDOW, nullptr, 100, 100, 300, 115);

    if (guard) {
        SingleInstanceGuard(probe.eventName ? &*probe.eventName : nullptr, showNotice,
                            probe.noticeText ? &*probe.noticeText : nullptr, noticeStyle, activateFirst);
        AppendLine("returned event=" + probe.eventName.value_or("<none>"));
    }

    if (probeMain) {
        ShowWindow(probeMain, SW_SHOW);
        if (shadow) {
            HWND popup = CreateProbeWindow("GuardProbeShadow", WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, WS_POPUP,
                                           probeMain, 93, 93, 314, 129);
            ShowWindow(popup, SW_SHOWNA);
        }
    }
    if (waitMs) {
        SetTimer(nullptr, 0, waitMs, nullptr);
        for (;;) {
            MSG msg;
            if (GetMessageA(&msg, nullptr, 0, 0) <= 0 || (msg.message == WM_TIMER && !msg.hwnd))
                break;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return 0;
}
