// The yardstick for start-up time: a plain Win32 program that shows one
// window of the main window's size and paints it, nothing else. Built a
// second time with BARE_WITH_SHELL32, it also imports shell32 (never calling
// it), which tells what that import alone costs a start.
#include <windows.h>
#ifdef BARE_WITH_SHELL32
#include <shellapi.h>
#endif

namespace {

LRESULT CALLBACK BareProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        FillRect(dc, &paint.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = BareProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = "BareWindow";
    RegisterClassA(&windowClass);
    const int x = (GetSystemMetrics(SM_CXSCREEN) - 300) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - 115) / 2;
    HWND window = CreateWindowExA(0, "BareWindow", "Bare",
                                  WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, x,
                                  y, 300, 115, nullptr, nullptr, instance, nullptr);
    ShowWindow(window, SW_SHOW);
#ifdef BARE_WITH_SHELL32
    if (lstrlenA(GetCommandLineA()) > 100000) // never: only the import is wanted
        ShellExecuteA(window, "open", GetCommandLineA(), nullptr, nullptr, SW_SHOWNORMAL);
#endif
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
