/*
 * Validates and decodes a little-endian binary skin. A header gives a magic, a version, a section
 * count, the total length and a word that must be zero, followed by a table of {tag, offset,
 * length} entries. ParseSkin bounds-checks each entry, then hands colour and metric sections to
 * ReadPairs and the font section to ReadFonts. These fill a local Skin, which is copied to the
 * caller only when every colour, metric and font id has been seen exactly once, so *skin is left
 * untouched on any failure.
 */
#include "velmor/SkinFormat.h"

namespace velmor {

namespace {

uint32_t ReadU32(const uint8_t* p)
{
    // Little-endian: bytes 01 02 00 00 give 0x0201, which is 513.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t ReadU16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// Reads the tag's four characters as one little-endian word; the array's terminating zero is not
// read.
uint32_t Tag(const char (&text)[5]) { return ReadU32(reinterpret_cast<const uint8_t*>(text)); }

// A section's bytes, already checked to lie inside the skin.
struct Span {
    const uint8_t* bytes;
    uint32_t length;
};

// Fixed-size records: u32 count, then count x {u32 id, u32 value}.
// seen is a bit set of ids already read; it gets each new id.
template <typename Store> bool ReadPairs(Span span, uint32_t idCount, uint32_t& seen, Store store)
{
    if (span.length < 4)
        return false;
    uint32_t count = ReadU32(span.bytes);
    // The length must fit the count exactly. For example, a count of 3 needs 4 + 3 * 8 = 28 bytes,
    // neither more nor less.
    if (count > SkinMaxRecordCount || span.length != 4 + count * 8)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = span.bytes + 4 + i * 8;
        uint32_t id = ReadU32(record);
        if (id < 1 || id > idCount)
            return false;
        // Ids are 1-based: id n sets bit n-1, and id is at most idCount.
        uint32_t bit = 1u << (id - 1);
        if (seen & bit)
            return false;
        seen |= bit;
        // The store callback can reject a value that is out of range; that rejects the whole
        // section.
        if (!store(id - 1, ReadU32(record + 4)))
            return false;
    }
    return true;
}

// u32 count, then count x {u32 id, i32 height, i32 weight, u32 faceLength, face bytes}.
bool ReadFonts(Span span, uint32_t& seen, Skin& skin)
{
    if (span.length < 4)
        return false;
    uint32_t count = ReadU32(span.bytes);
    if (count > SkinFontCount)
        return false;
    uint32_t at = 4;
    for (uint32_t i = 0; i < count; ++i) {
        // at never passes span.length, because each advance is checked first, so this subtraction
        // cannot wrap.
        if (span.length - at < 16)
            return false;
        const uint8_t* record = span.bytes + at;
        uint32_t id = ReadU32(record);
        int32_t height = int32_t(ReadU32(record + 4));
        int32_t weight = int32_t(ReadU32(record + 8));
        uint32_t faceLength = ReadU32(record + 12);
        at += 16;
        if (id < 1 || id > SkinFontCount || faceLength > SkinMaxFaceLength || span.length - at < faceLength)
            return false;
        // Height must be nonzero and within ±72, and weight must be within 0 to 1000.
        if (height < -72 || height > 72 || height == 0 || weight < 0 || weight > 1000)
            return false;
        uint32_t bit = 1u << (id - 1);
        if (seen & bit)
            return false;
        seen |= bit;
        SkinFont& font = skin.fonts[id - 1];
        font.height = height;
        font.weight = weight;
        for (uint32_t c = 0; c < faceLength; ++c) {
            // A zero byte inside the face is rejected; the rest of the buffer is zero-filled after
            // the name.
            if (span.bytes[at + c] == 0)
                return false;
            font.face[c] = char(span.bytes[at + c]);
        }
        for (uint32_t c = faceLength; c < sizeof font.face; ++c)
            font.face[c] = 0;
        at += faceLength;
    }
    // Bytes left after the last record reject the section.
    return at == span.length;
}

// AllBits(3) is 7. At 32 or more every bit is set, since 1u << 32 would be undefined.
uint32_t AllBits(uint32_t count) { return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1; }

} // namespace

MetricRange SkinMetricRange(SkinMetric metric)
{
    switch (metric) {
    case MetricGlyphBoxWidth:
        return {12, 64};
    case MetricGlyphSize:
        return {4, 24};
    case MetricGlyphStroke:
        return {1, 4};
    case MetricFrameWidth:
        return {0, 4};
    case MetricIconSize:
        return {0, 32};
    case MetricCaptionPadding:
        return {0, 32};
    case MetricCaptionTextGap:
        return {0, 32};
    case MetricButtonRadius:
        return {0, 16};
    case MetricButtonBorderWidth:
        return {0, 4};
    default:
        // Low above high, so an id without a range rejects every value.
        return {1, 0};
    }
}

bool ParseSkin(const uint8_t* bytes, uint32_t length, Skin* skin)
{
    if (!bytes || !skin || length < SkinHeaderLength)
        return false;
    if (bytes[0] != '.' || bytes[1] != 'V' || bytes[2] != 'S' || bytes[3] != 'K')
        return false;
    if (ReadU16(bytes + 4) != SkinFormatVersion)
        return false;
    uint32_t sectionCount = ReadU16(bytes + 6);
    if (sectionCount < 1 || sectionCount > SkinMaxSectionCount)
        return false;
    // The skin says how long it is: a shorter block was cut off, a longer one
    // carries bytes nobody accounts for.
    if (ReadU32(bytes + 8) != length || ReadU32(bytes + 12) != 0)
        return false;
    // Sections may not overlap the header or the table; the check below requires each offset to be
    // at least this.
    uint32_t tableEnd = SkinHeaderLength + sectionCount * SkinSectionEntryLength;
    if (tableEnd > length)
        return false;

    Skin parsed = {};
    uint32_t colorsSeen = 0, metricsSeen = 0, fontsSeen = 0;
    bool haveColors = false, haveMetrics = false, haveFonts = false;
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const uint8_t* entry = bytes + SkinHeaderLength + i * SkinSectionEntryLength;
        uint32_t tag = ReadU32(entry);
        uint32_t offset = ReadU32(entry + 4);
        uint32_t sectionLength = ReadU32(entry + 8);
        // Comparing against length - offset cannot wrap. For example, with length 100 and offset
        // 90, a sectionLength of 11 is rejected.
        if (offset < tableEnd || offset > length || sectionLength > length - offset)
            return false;
        Span span = {bytes + offset, sectionLength};
        if (tag == Tag("COLR")) {
            // A second section with the same tag rejects the skin.
            if (haveColors)
                return false;
            haveColors = true;
            bool ok = ReadPairs(span, SkinColorCount, colorsSeen, [&](uint32_t index, uint32_t value) {
                // Only the 24 colour bits of a COLORREF may be set.
                if (value > 0x00FFFFFFu)
                    return false;
                parsed.colors[index] = value;
                return true;
            });
            if (!ok)
                return false;
        } else if (tag == Tag("METR")) {
            if (haveMetrics)
                return false;
            haveMetrics = true;
            bool ok = ReadPairs(span, SkinMetricCount, metricsSeen, [&](uint32_t index, uint32_t value) {
                MetricRange range = SkinMetricRange(SkinMetric(index));
                // Read as signed, so 0xFFFFFFFF becomes -1 and falls below every low bound in the
                // table.
                int32_t metric = int32_t(value);
                if (metric < range.low || metric > range.high)
                    return false;
                parsed.metrics[index] = metric;
                return true;
            });
            if (!ok)
                return false;
        } else if (tag == Tag("FONT")) {
            if (haveFonts)
                return false;
            haveFonts = true;
            if (!ReadFonts(span, fontsSeen, parsed))
                return false;
        }
        // Other tags are left for later versions; their bounds were checked.
    }
    // A missing section leaves its bit set at zero, so every known section is required and must
    // name each id.
    if (colorsSeen != AllBits(SkinColorCount) || metricsSeen != AllBits(SkinMetricCount) ||
        fontsSeen != AllBits(SkinFontCount))
        return false;
    *skin = parsed;
    // The caller's Skin is written only once parsing has succeeded.
    return true;
}

} // namespace velmor
