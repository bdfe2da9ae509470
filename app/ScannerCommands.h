// The three commands behind the main window's buttons. None reports anything:
// success and failure look the same to the user.
#pragma once

#include "common/WideText.h"

// The home page that "官网" opens.
extern const wchar_t kHomePageUrl[];

void StartScannerWizard();
void CreateWizardShortcut();
void OpenHomePage();

// The system folder with a trailing backslash; empty when it cannot be had.
// A 32-bit process on 64-bit Windows is told System32 too, which the system
// maps to SysWOW64 for it.
WideString GetSystemFolder();
