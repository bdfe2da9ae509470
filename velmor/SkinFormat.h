// The ".VSK" skin format: reading a skin from untrusted bytes into plain values.
// Freestanding (no runtime library) so that the skin library can use it too.
#pragma once

#include <stdint.h>

namespace velmor {

// Ids as stored in the file start at 1; these enums are the id minus one.
enum SkinColor : uint32_t {
    ColorCaptionBack,
    ColorCaptionBackInactive,
    ColorCaptionText,
    ColorCaptionTextInactive,
    ColorFrame,
    ColorFrameInactive,
    ColorClientBack,
    ColorGlyph,
    ColorGlyphInactive,
    ColorGlyphHoverBack,
    ColorGlyphPressedBack,
    ColorCloseHoverBack,
    ColorClosePressedBack,
    ColorCloseGlyphHot,
    ColorButtonFace,
    ColorButtonFaceHover,
    ColorButtonFacePressed,
    ColorButtonFaceDisabled,
    ColorButtonBorder,
    ColorButtonBorderHover,
    ColorButtonBorderFocus,
    ColorButtonText,
    ColorButtonTextDisabled,
    ColorDefaultButtonFace,
    ColorDefaultButtonText,
    ColorClientText,
    ColorDefaultButtonFaceHover,
    SkinColorCount
};

enum SkinMetric : uint32_t {
    MetricGlyphBoxWidth,
    MetricGlyphSize,
    MetricGlyphStroke,
    MetricFrameWidth,
    MetricIconSize,
    MetricCaptionPadding,
    MetricCaptionTextGap,
    MetricButtonRadius,
    MetricButtonBorderWidth,
    SkinMetricCount
};

enum SkinFontRole : uint32_t { FontCaption, FontButton, SkinFontCount };

// A skin is made for Chinese texts: its faces are named in GBK, and its fonts
// are asked for in the GB2312 character set, so that the system gives a face
// with the texts' characters whatever its own code page.
constexpr uint32_t SkinFaceCodePage = 936;
constexpr uint8_t SkinFontCharset = 134; // GB2312_CHARSET

struct SkinFont {
    int32_t height; // LOGFONT lfHeight
    int32_t weight; // LOGFONT lfWeight
    char face[32];  // GBK face name, NUL-terminated; empty = system default
};

struct Skin {
    uint32_t colors[SkinColorCount]; // COLORREF 0x00BBGGRR
    int32_t metrics[SkinMetricCount];
    SkinFont fonts[SkinFontCount];
};

// Inclusive range a metric must lie in.
struct MetricRange {
    int32_t low;
    int32_t high;
};
MetricRange SkinMetricRange(SkinMetric metric);

const uint32_t SkinFormatVersion = 1;
const uint32_t SkinHeaderLength = 16;
const uint32_t SkinSectionEntryLength = 12;
const uint32_t SkinMaxSectionCount = 16;
const uint32_t SkinMaxRecordCount = 64;
const uint32_t SkinMaxFaceLength = 31;

// Reads a complete skin. On any fault (bad magic or version, a length or
// offset outside the bytes, a count out of range, a missing, duplicate or
// unknown entry, a value out of range) returns false and leaves *skin as it was.
bool ParseSkin(const uint8_t* bytes, uint32_t length, Skin* skin);

} // namespace velmor
