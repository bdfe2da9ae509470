// The holders of the two built-in shadow frames, program-wide. Made empty and
// deleted by the application's start-up and exit; loaded on first paint.
#pragma once

#include "appearance/GdipImage.h"

extern GdipImage* ShadowImage5;
extern GdipImage* ShadowImage10;
