// Runs the program's start-up with the creation of its main window refused,
// so that the failure path can be watched from outside. The C runtime's exit
// routines run when the process detaches, as Windows' may run them (see
// ExitRoutinesAtDetach.cpp); an exit routine of the probe's own, registered
// before the program's and so run after them, leaves a marker file if the
// program's exit routines did their work.
#include <windows.h>

#include <cstdlib>

#include "app/MainWindow.h"
#include "app/Startup.h"
#include "appearance/ShadowImages.h"
#include "appearance/SkinEngine.h"

namespace {

LRESULT CALLBACK RefuseMainWindow(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        if (!IS_INTRESOURCE(create->lpszClass) && lstrcmpW(create->lpszClass, MainWindow::kClassName) == 0)
            return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void LeaveMarker()
{
    // The program-wide objects are gone only if the program's routines ran.
    if (SkinLibrary && ShadowImage5 && ShadowImage10)
        return;
    HANDLE file = CreateFileA("exit-routines-ran", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Without the stand-in the probe would prove nothing: say so by its exit code.
    if (!LoadLibraryA("exit_routines_at_detach.dll"))
        return 3;
    std::atexit(LeaveMarker);
    SetWindowsHookExW(WH_CBT, RefuseMainWindow, nullptr, GetCurrentThreadId());
    return RunProgram();
}
