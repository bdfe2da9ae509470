// A skin's lengths at a display scale. Skins give every metric and font
// height for 96 DPI; a window shown at another DPI is dressed with them
// scaled by dpi / 96, rounded as Windows rounds (MulDiv).
#pragma once

#include <stdint.h>

#include "velmor/SkinFormat.h"

namespace velmor {

// A length of the skin at dpi; 0 counts as 96.
int32_t ScaleSkinLength(int32_t length, uint32_t dpi);

// The skin with its metrics and font heights at dpi; colours, weights and
// faces as they are. At 96 DPI the skin itself.
Skin ScaleSkinMetrics(const Skin& skin, uint32_t dpi);

} // namespace velmor
