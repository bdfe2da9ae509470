// Tamvoril: starts the scanner wizard, writes a shortcut to it, opens the
// maker's home page.
#include <windows.h>

#include "app/Startup.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return RunProgram(); }
