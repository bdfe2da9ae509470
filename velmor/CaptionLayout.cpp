/*
 * Lays out a dressed caption bar from the skin's metrics: a band inside the frame above the client
 * area, glyph boxes taken from its right end, then icon and text from its left. A part that does
 * not fit is left as an empty box, which Contains never hits, and HitCaption checks the boxes
 * before the icon and the bar.
 */
#include "velmor/CaptionLayout.h"

namespace velmor {

CaptionLayout LayOutCaption(const CaptionInput& input, const Skin& skin)
{
    const int32_t frame = skin.metrics[MetricFrameWidth];
    const int32_t boxWidth = skin.metrics[MetricGlyphBoxWidth];
    const int32_t iconSize = skin.metrics[MetricIconSize];
    const int32_t padding = skin.metrics[MetricCaptionPadding];
    const int32_t gap = skin.metrics[MetricCaptionTextGap];

    CaptionLayout layout = {};
    layout.band = {frame, frame, input.windowWidth - frame, input.captionBottom};
    // A window too narrow or with no caption height gets only empty parts, so HitCaption answers
    // PartNone everywhere.
    if (layout.band.Empty()) {
        layout.band = {};
        return layout;
    }
    const Box& band = layout.band;

    // Boxes from the right: close, maximise, minimise.
    int32_t right = band.right;
    // Each present box is boxWidth wide and clipped at the band's left edge; an absent box takes
    // no room. Example: band right 300, boxWidth 40 gives close 260–300, maximise 220–260,
    // minimise 180–220.
    auto take = [&](bool present) {
        if (!present)
            return Box{};
        Box box = {right - boxWidth, band.top, right, band.bottom};
        if (box.left < band.left)
            box.left = band.left;
        right = box.left;
        return box;
    };
    layout.close = take(input.closeBox);
    layout.maximize = take(input.maximizeBox);
    layout.minimize = take(input.minimizeBox);

    int32_t left = band.left + padding;
    if (input.icon && iconSize > 0) {
        int32_t top = band.top + (band.bottom - band.top - iconSize) / 2;
        layout.icon = {left, top, left + iconSize, top + iconSize};
        // An icon that would reach into the boxes is dropped, and the text then starts at the
        // padding.
        if (layout.icon.right > right)
            layout.icon = {};
        else
            left = layout.icon.right + gap;
    }
    // The text ends one gap before the leftmost box, or before the band's right edge when there
    // are no boxes.
    layout.text = {left, band.top, right - gap, band.bottom};
    if (layout.text.Empty())
        layout.text = {};
    return layout;
}

Box GlyphSquare(const Box& box, const Skin& skin)
{
    const int32_t size = skin.metrics[MetricGlyphSize];
    // A box smaller than the glyph size gives a negative offset, so the square reaches past the
    // box on both sides.
    int32_t left = box.left + (box.right - box.left - size) / 2;
    int32_t top = box.top + (box.bottom - box.top - size) / 2;
    return {left, top, left + size, top + size};
}

CaptionPart HitCaption(const CaptionLayout& layout, int32_t x, int32_t y)
{
    if (!layout.band.Contains(x, y))
        return PartNone;
    if (layout.close.Contains(x, y))
        return PartClose;
    if (layout.maximize.Contains(x, y))
        return PartMaximize;
    if (layout.minimize.Contains(x, y))
        return PartMinimize;
    if (layout.icon.Contains(x, y))
        return PartIcon;
    return PartCaption;
}

} // namespace velmor
