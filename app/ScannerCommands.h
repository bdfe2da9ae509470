// The three commands behind the main window's buttons. None reports anything:
// success and failure look the same to the user.
#pragma once

#include <string>

// The home page that "官网" opens.
extern const char kHomePageUrl[];

void StartScannerWizard();
void CreateWizardShortcut();
void OpenHomePage();

// The system folder with a trailing backslash; empty when it cannot be had.
std::string GetSystemFolder();
