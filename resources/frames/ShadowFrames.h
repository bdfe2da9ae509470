// The built-in shadow frames: 100 x 100 black RGBA PNGs whose alpha falls off
// outwards, 5 and 10 pixels deep.
#pragma once

#include "common/ByteArray.h"

extern const ByteArray& ShadowFrame5Png;
extern const ByteArray& ShadowFrame10Png;
