/*
 * Scales a skin's metrics and font heights for a display DPI through the shared DPI helper.
 */
#include "velmor/SkinScaling.h"

#include "common/Dpi.h"

namespace velmor {

int32_t ScaleSkinLength(int32_t length, uint32_t dpi) { return ScaleForDpi(length, dpi); }

Skin ScaleSkinMetrics(const Skin& skin, uint32_t dpi)
{
    // Copied whole so that colours, weights and faces carry over unchanged.
    Skin scaled = skin;
    for (int32_t& metric : scaled.metrics)
        metric = ScaleSkinLength(metric, dpi);
    for (SkinFont& font : scaled.fonts)
        font.height = ScaleSkinLength(font.height, dpi);
    return scaled;
}

} // namespace velmor
