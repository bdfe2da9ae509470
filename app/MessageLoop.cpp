/*
 * Takes messages one by one, letting the main window's keys skip translation and dispatch, and
 * notes the focused control after every message, whether dispatched or consumed.
 */
#include "app/MessageLoop.h"

#include <windows.h>

#include "app/MainWindow.h"

bool PumpOneMessage(int* quitCode)
{
    MSG msg;
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
        if (quitCode)
            *quitCode = got == 0 ? static_cast<int>(msg.wParam) : 0;
        return false;
    }
    if (!MainWindow::TranslateKeys(msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    MainWindow::NoteFocus();
    return true;
}

int RunMessageLoop()
{
    int code = 0;
    while (PumpOneMessage(&code)) {
    }
    return code;
}
