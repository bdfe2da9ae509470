// Runs the program's start-up with the creation of its main window refused,
// so that the failure path can be watched from outside. An exit routine of the
// probe's own leaves a marker file if the exit routines run.
#include <windows.h>

#include <cstdlib>

#include "app/Startup.h"

namespace {

LRESULT CALLBACK RefuseMainWindow(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTA* create = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
        if (!IS_INTRESOURCE(create->lpszClass) && lstrcmpA(create->lpszClass, "WTWindow") == 0)
            return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void LeaveMarker()
{
    HANDLE file = CreateFileA("exit-routines-ran", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    std::atexit(LeaveMarker);
    SetWindowsHookExA(WH_CBT, RefuseMainWindow, nullptr, GetCurrentThreadId());
    return RunProgram();
}
