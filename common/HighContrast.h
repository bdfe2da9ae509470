// Whether the system's high contrast mode is on: the program and its skin
// library both follow it.
#pragma once

#include <windows.h>

inline bool HighContrastOn()
{
    HIGHCONTRASTA highContrast = {sizeof highContrast, 0, nullptr};
    return SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof highContrast, &highContrast, 0) &&
           (highContrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}
