// One copy of the program at a time: a named event marks the running copy.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "common/WideText.h"

// Returns only in the first copy; a later copy optionally shows a notice,
// optionally brings the running copy's main window (of the class
// MainWindow::kClassName, in a process of the same file name) forward, then
// ends the process with exit code 0 through exit(), so the exit routines run.
// eventName and noticeText are in-and-out texts (nullptr: not given).
void SingleInstanceGuard(WideString* eventName, std::optional<bool> showNotice, WideString* noticeText,
                         std::optional<uint32_t> noticeStyle, std::optional<bool> activateFirst);
