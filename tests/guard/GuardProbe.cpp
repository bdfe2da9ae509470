// A small program that runs the single-instance guard the way a caller would,
// so tests can watch a first and a second copy from outside. Its arguments
// come in UTF-16 and its lines go out in UTF-8, whatever the code page.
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
    WideString outPath;
    std::optional<WideString> eventName;
    std::optional<WideString> noticeText;
};
ProbeState probe;

std::string Utf8(const WideString& wide)
{
    std::string utf8(wide.size() * 3, '\0');
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), &utf8[0],
                                           static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return utf8;
}

void AppendLine(const std::string& line)
{
    if (probe.outPath.empty())
        return;
    if (FILE* f = _wfopen(probe.outPath.c_str(), L"ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

void WriteExitLine()
{
    AppendLine("exit event=" + Utf8(probe.eventName.value_or(L"<none>")) +
               " text=" + Utf8(probe.noticeText.value_or(L"<none>")));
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

bool StartsWith(const WideString& s, const wchar_t* prefix, WideString* rest)
{
    size_t n = std::char_traits<wchar_t>::length(prefix);
    if (s.compare(0, n, prefix) != 0)
        return false;
    *rest = s.substr(n);
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::optional<bool> showNotice, activateFirst;
    std::optional<uint32_t> noticeStyle;
    bool mainWindow = false, shadow = false, guard = true;
    DWORD waitMs = 0;
    WideString gateName;
    for (int i = 1; i < argc; ++i) {
        WideString arg = argv[i], value;
        if (StartsWith(arg, L"out=", &value))
            probe.outPath = value;
        else if (StartsWith(arg, L"event=", &value))
            probe.eventName = value;
        else if (StartsWith(arg, L"notice=", &value))
            showNotice = value == L"1";
        else if (StartsWith(arg, L"text=", &value))
            probe.noticeText = value;
        else if (StartsWith(arg, L"style=", &value))
            noticeStyle = static_cast<uint32_t>(std::wcstoul(value.c_str(), nullptr, 0));
        else if (StartsWith(arg, L"activate=", &value))
            activateFirst = value == L"1";
        else if (StartsWith(arg, L"wait=", &value))
            waitMs = static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 0));
        else if (StartsWith(arg, L"gate=", &value))
            gateName = value;
        else if (arg == L"mainwindow")
            mainWindow = true;
        else if (arg == L"shadow")
            shadow = true;
        else if (arg == L"noguard")
            guard = false;
    }
    std::atexit(WriteExitLine);

    if (!gateName.empty()) {
        HANDLE gate = OpenEventW(SYNCHRONIZE, FALSE, gateName.c_str());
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
        AppendLine("returned event=" + Utf8(probe.eventName.value_or(L"<none>")));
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
