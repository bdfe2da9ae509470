// The program's message pump: keyboard handling of the main window, then dispatch.
#pragma once

// Takes the next message of this thread (waiting for one if none is queued),
// applies the main window's keys and dispatches it. False once it took WM_QUIT,
// whose code then goes to quitCode when given.
bool PumpOneMessage(int* quitCode = nullptr);

// Runs until WM_QUIT and returns its code.
int RunMessageLoop();
