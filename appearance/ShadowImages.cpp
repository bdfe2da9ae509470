/*
 * Defines the two frame holders, which stay null until start-up sets them; DrawShadowFrame draws
 * nothing while one is null.
 */
#include "appearance/ShadowImages.h"

GdipImage* ShadowImage5 = nullptr;
GdipImage* ShadowImage10 = nullptr;
