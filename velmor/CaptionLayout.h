// Where the parts of a dressed caption bar lie, and which part a point hits.
// Plain geometry in window coordinates (0,0 = the window's top left corner).
#pragma once

#include <stdint.h>

#include "velmor/SkinFormat.h"

namespace velmor {

struct Box {
    int32_t left, top, right, bottom;
    bool Empty() const { return right <= left || bottom <= top; }
    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};

enum CaptionPart : uint32_t {
    PartNone,
    PartCaption,
    PartIcon,
    PartMinimize,
    PartMaximize,
    PartClose,
};

struct CaptionInput {
    int32_t windowWidth;
    int32_t captionBottom; // the client area's top edge: the caption fills the band above it
    bool icon;             // the window has a system menu, shown as its icon
    bool minimizeBox;
    bool maximizeBox;
    bool closeBox;
};

struct CaptionLayout {
    Box band; // inside the outer frame line
    Box icon;
    Box text;
    Box minimize;
    Box maximize;
    Box close;
};

CaptionLayout LayOutCaption(const CaptionInput& input, const Skin& skin);

// The square in which a box's glyph is drawn, centred in the box.
Box GlyphSquare(const Box& box, const Skin& skin);

// The part under (x, y); PartNone outside the band.
CaptionPart HitCaption(const CaptionLayout& layout, int32_t x, int32_t y);

} // namespace velmor
