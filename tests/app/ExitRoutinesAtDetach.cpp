// Stands in for Windows' C runtime DLL, which may run the routines registered
// with atexit while the process detaches, even when it ends through
// ExitProcess. Wine's does not; loaded into a process, this DLL does it there.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_DETACH)
        return TRUE;
    // The table the program's atexit calls fill is msvcrt's own.
    if (HMODULE runtime = GetModuleHandleA("msvcrt.dll")) {
        using RunExitRoutines = void(__cdecl*)();
        if (auto run =
                reinterpret_cast<RunExitRoutines>(reinterpret_cast<void*>(GetProcAddress(runtime, "_cexit"))))
            run();
    }
    return TRUE;
}
