// Shadow pictures painted into real 32-bit DIB sections and read back pixel
// by pixel; nine-slice geometry; decoding frames with GdipImage.
#include <doctest/doctest.h>

#include <windows.h>
#include <psapi.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "appearance/GdipImage.h"
#include "appearance/NineSlice.h"
#include "appearance/ShadowImages.h"
#include "appearance/ShadowLook.h"
#include "appearance/ShadowPainting.h"
#include "appearance/ShadowReference.h"
#include "appearance/ShadowRings.h"
#include "common/Dib.h"
#include "common/Owner.h"
#include "resources/frames/ShadowFrames.h"
#include "tests/appearance/GdiplusSession.h"

namespace {

// A bottom-up 32-bit DIB section selected into a memory DC, as the shadow
// window's repaint makes it.
class Canvas final {
public:
    // The DC comes first because CreateDIBSection takes it; the new section is then selected into
    // that DC, and the DC's own bitmap is kept in previous_ for the destructor.
    Canvas(int32_t width, int32_t height) : width_(width), height_(height), dc_(CreateCompatibleDC(nullptr))
    {
        BITMAPINFO info = Dib32Info(width, height);
        void* bits = nullptr;
        // bits receives the address of the section's pixels, which Pixel reads directly rather
        // than through GDI.
        bitmap_.reset(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        bits_ = static_cast<uint32_t*>(bits);
        previous_ = SelectObject(dc_.get(), bitmap_.get());
    }
    // Puts the DC's original bitmap back, so the DIB section is no longer selected when the
    // members are destroyed: bitmap_ before dc_, in reverse order of declaration.
    ~Canvas() { SelectObject(dc_.get(), previous_); }

    HDC Dc() const { return dc_.get(); }
    uint32_t Pixel(int32_t x, int32_t y) const
    {
        // GdiFlush makes any batched GDI drawing reach the bits first; without it a read may see
        // the picture as it was before the last paint.
        GdiFlush();
        // Rows are stored bottom-up, so row y counted from the top is memory row height - 1 - y;
        // on a 129-high canvas, y 0 starts at offset 128 * width.
        return bits_[(height_ - 1 - y) * width_ + x];
    }
    // The top byte of each 32-bit pixel is its alpha, 0 to 255.
    int Alpha(int32_t x, int32_t y) const { return static_cast<int>(Pixel(x, y) >> 24); }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

private:
    int32_t width_;
    int32_t height_;
    MemoryDc dc_;
    GdiBitmap bitmap_;
    uint32_t* bits_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

// Gives text such as "14 28 42 " for CAPTURE output only.
std::string Row(const std::vector<int>& values)
{
    std::string text;
    for (int v : values)
        text += std::to_string(v) + " ";
    return text;
}

// Alphas of the first `depth` pixels from each edge's middle, outer first:
// left, top, right, bottom.
std::vector<std::vector<int>> EdgeProfiles(const Canvas& canvas, int depth)
{
    // One vector per edge, in the order left, top, right, bottom, each holding the outermost pixel
    // first.
    std::vector<std::vector<int>> edges(4);
    const int32_t w = canvas.Width();
    const int32_t h = canvas.Height();
    for (int i = 0; i < depth; ++i) {
        // Each profile runs along the middle row or column, away from the rounded corners.
        edges[0].push_back(canvas.Alpha(i, h / 2));
        edges[1].push_back(canvas.Alpha(w / 2, i));
        edges[2].push_back(canvas.Alpha(w - 1 - i, h / 2));
        edges[3].push_back(canvas.Alpha(w / 2, h - 1 - i));
    }
    return edges;
}

// True only when both have the same length and each pair lies within tolerance; a shorter profile
// fails outright rather than being compared as a prefix.
bool Near(const std::vector<int>& actual, const std::vector<int>& expected, int tolerance)
{
    if (actual.size() != expected.size())
        return false;
    for (size_t i = 0; i < actual.size(); ++i)
        if (std::abs(actual[i] - expected[i]) > tolerance)
            return false;
    return true;
}

// Rings(14, 7) is 14, 28, 42, 56, 70, 84, 98, with the outermost ring first.
std::vector<int> Rings(int step, int size)
{
    std::vector<int> alphas;
    for (int i = 1; i <= size; ++i)
        alphas.push_back(step * i);
    return alphas;
}

// Makes the holders for the two built-in frame images the first time a test needs them; later
// calls find them set and leave them as they are.
void LoadHolders()
{
    if (!ShadowImage5)
        ShadowImage5 = new GdipImage;
    if (!ShadowImage10)
        ShadowImage10 = new GdipImage;
}

// A piece's rectangles against the expected destination and source.
void CheckPiece(const SlicePiece& piece, const SliceRect& destination, const SliceRect& source)
{
    CHECK(piece.destination.x == destination.x);
    CHECK(piece.destination.y == destination.y);
    CHECK(piece.destination.width == destination.width);
    CHECK(piece.destination.height == destination.height);
    CHECK(piece.source.x == source.x);
    CHECK(piece.source.y == source.y);
    CHECK(piece.source.width == source.width);
    CHECK(piece.source.height == source.height);
}

} // namespace

// Each case pairs a size with the step its rings rise by: size 7 steps 14, so its seven rings end
// at 98; from 151 up, and at zero or below, the step is 0.
TEST_CASE("opacity step by shadow size")
{
    const struct {
        int32_t size;
        int32_t step;
    } cases[] = {{1, 100}, {5, 20},  {7, 14},  {8, 12}, {9, 16}, {10, 15},
                 {100, 1}, {150, 1}, {151, 0}, {0, 0},  {-3, 0}};
    for (const auto& c : cases) {
        CAPTURE(c.size);
        CHECK(ShadowOpacityStep(c.size) == c.step);
    }
}

// COLORREF keeps red in its low byte (0x00BBGGRR) while GDI+ ARGB is 0xAARRGGBB, so 0x000000FF
// with alpha 128 becomes 0x80FF0000.
TEST_CASE("COLORREF to GDI+ ARGB")
{
    const struct {
        COLORREF color;
        uint8_t alpha;
        uint32_t argb;
    } cases[] = {
        {0x000000FF, 128, 0x80FF0000u}, // pure red
        {0x00808080, 14, 0x0E808080u},  {0x00808080, 98, 0x62808080u},
        {0x00FF0000, 255, 0xFF0000FFu},                               // pure blue
        {0x00123456, 0, 0x00563412u},   {0xFF00FF00, 1, 0x0100FF00u}, // top byte never reaches the result
    };
    for (const auto& c : cases) {
        CAPTURE(c.color);
        CHECK(ColorRefToArgb(c.color, c.alpha) == c.argb);
    }
}

TEST_CASE("round rectangle path: plain rectangle at radius 0 or less, arcs clamped to 200")
{
    test::StartGdiplusOnce();
    // An expectedPoints of 0 asks only that the path has arcs, checked as more than four points;
    // radius 0 and -5 must give the four corners of a plain rectangle.
    const struct {
        int32_t radius;
        float expectedWidth; // of the bounds of the path
        int expectedPoints;  // 4 for a rectangle, more for arcs
    } cases[] = {{0, 300, 4}, {-5, 300, 4}, {4, 300, 0}, {150, 300, 0}};
    for (const auto& c : cases) {
        CAPTURE(c.radius);
        // The rectangle is at (10, 20), 300 x 250; the bounds' X and width must stay 10 and 300
        // whatever the radius.
        Gdiplus::GpPath* path = MakeRoundRectPath(10, 20, 300, 250, c.radius);
        REQUIRE(path != nullptr);
        INT count = 0;
        Gdiplus::DllExports::GdipGetPointCount(path, &count);
        if (c.expectedPoints)
            CHECK(count == c.expectedPoints);
        else
            CHECK(count > 4);
        Gdiplus::GpRectF bounds{};
        Gdiplus::DllExports::GdipGetPathWorldBounds(path, &bounds, nullptr, nullptr);
        CHECK(bounds.X == doctest::Approx(10));
        CHECK(bounds.Width == doctest::Approx(c.expectedWidth));
        // The caller deletes each path it gets from MakeRoundRectPath.
        Gdiplus::DllExports::GdipDeletePath(path);
    }
    // With radius 150 the arcs are 200 wide: the first one (top left, from
    // 180 to 270 degrees) ends 100 px right of x, at the top edge.
    Gdiplus::GpPath* path = MakeRoundRectPath(0, 0, 300, 250, 150);
    INT count = 0;
    Gdiplus::DllExports::GdipGetPointCount(path, &count);
    std::vector<Gdiplus::GpPointF> points(count);
    Gdiplus::DllExports::GdipGetPathPoints(path, points.data(), count);
    // A 90-degree arc is stored as one cubic Bezier, so points 0 to 3 form the top-left arc: it
    // starts at (0, 100), halfway down the 200-wide ellipse, and ends at (100, 0).
    CHECK(points[0].X == doctest::Approx(0).epsilon(0.01));
    CHECK(points[0].Y == doctest::Approx(100).epsilon(0.01));
    CHECK(points[3].X == doctest::Approx(100).epsilon(0.01));
    CHECK(points[3].Y == doctest::Approx(0).epsilon(0.01));
    Gdiplus::DllExports::GdipDeletePath(path);
}

TEST_CASE("size 7 grey shadow: rings 14..98 at the edges, host area untouched")
{
    test::StartGdiplusOnce();
    Canvas canvas(314, 129);
    // The host area is 300 x 115 inside a 7-pixel band: 314 = 300 + 2 * 7 and 129 = 115 + 2 * 7.
    PaintShadowPicture(canvas.Dc(), 314, 129, 0x808080, 7);

    for (const auto& edge : EdgeProfiles(canvas, 7)) {
        CAPTURE(Row(edge));
        // Each alpha may be off by up to 2 from the exact ring value.
        CHECK(Near(edge, Rings(14, 7), 2));
    }
    // Pre-multiplied grey: the innermost ring's channels are 0x80 x 98 / 255.
    const uint32_t inner = canvas.Pixel(6, 64);
    const int r = (inner >> 16) & 0xFF, g = (inner >> 8) & 0xFF, b = inner & 0xFF;
    CHECK(r == g);
    CHECK(g == b);
    // 128 * 98 / 255 is 49 in integer arithmetic.
    CHECK(std::abs(b - 128 * 98 / 255) <= 2);

    int drawnInside = 0;
    // Counts any non-zero pixel, colour or alpha, over the rectangle 7 in from each side.
    for (int32_t y = 7; y < 129 - 7; ++y)
        for (int32_t x = 7; x < 314 - 7; ++x)
            drawnInside += canvas.Pixel(x, y) != 0;
    CHECK(drawnInside == 0);
    // The outermost corner pixel is outside the rounded ring.
    CHECK(canvas.Alpha(0, 0) < 14);
}

TEST_CASE("ring or frame by size and colour")
{
    test::StartGdiplusOnce();
    LoadHolders();
    const std::vector<int> frame5 = {15, 31, 53, 79, 111};
    const std::vector<int> frame10 = {11, 19, 28, 40, 53, 68, 85, 105, 122, 137};
    // The right and bottom edges differ from the left and top only in their innermost value: 124
    // instead of 137.
    const std::vector<int> frame10Far = {11, 19, 28, 40, 53, 68, 85, 105, 122, 124};
    // Black at sizes 5 and 10 is expected to give the built-in frame profiles; near-black
    // 0x010101, another colour, or black at another size gives plain rings.
    const struct {
        const char* name;
        COLORREF color;
        int32_t size;
        std::vector<int> nearEdges; // left and top
        std::vector<int> farEdges;  // right and bottom
    } cases[] = {
        {"frame 5", 0, 5, frame5, frame5},
        {"frame 10", 0, 10, frame10, frame10Far},
        {"size 5, not black: rings", 0x010101, 5, Rings(20, 5), Rings(20, 5)},
        {"size 10, not black: rings", 0x808080, 10, Rings(15, 10), Rings(15, 10)},
        {"black, size 8: rings of 12", 0, 8, Rings(12, 8), Rings(12, 8)},
        {"black, size 9: rings of 16", 0, 9, Rings(16, 9), Rings(16, 9)},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        Canvas canvas(320, 135);
        PaintShadowPicture(canvas.Dc(), 320, 135, c.color, c.size);
        const auto edges = EdgeProfiles(canvas, c.size);
        for (int e = 0; e < 4; ++e) {
            CAPTURE(e);
            CAPTURE(Row(edges[e]));
            // Edges 0 and 1 (left, top) use nearEdges and edges 2 and 3 use farEdges, each within
            // 3.
            CHECK(Near(edges[e], e < 2 ? c.nearEdges : c.farEdges, 3));
        }
        // Nothing beyond the shadow's depth.
        CHECK(canvas.Pixel(c.size, 135 / 2) == 0);
        CHECK(canvas.Pixel(160, 67) == 0);
    }
}

TEST_CASE("large ring shadows come out pixel for pixel as if drawn across the whole bitmap")
{
    test::StartGdiplusOnce();
    const struct {
        int32_t width, height, size;
        COLORREF color;
    } cases[] = {
        {314, 129, 7, 0x808080}, {1280, 720, 7, 0x808080}, {400, 60, 7, 0x808080},   {60, 400, 7, 0x808080},
        {40, 500, 7, 0x808080},  {33, 33, 7, 0x808080},    {35, 34, 7, 0x808080},    {300, 200, 1, 0x0000FF},
        {300, 200, 3, 0x123456}, {257, 131, 8, 0x808080},  {257, 131, 9, 0x808080},  {500, 300, 12, 0x000000},
        {300, 200, 5, 0x010000}, {300, 200, 10, 0x808080}, {800, 600, 30, 0x404040},
    };
    for (const auto& c : cases) {
        CAPTURE(c.width);
        CAPTURE(c.height);
        CAPTURE(c.size);
        // fast goes through PaintShadowPicture, while reference has its rings drawn across the
        // whole bitmap; the two must match bit for bit.
        Canvas fast(c.width, c.height);
        Canvas reference(c.width, c.height);
        PaintShadowPicture(fast.Dc(), c.width, c.height, c.color, c.size);
        PaintShadowRingsDirectly(reference.Dc(), c.width, c.height, c.color, c.size);
        int differing = 0;
        // The first differing pixel is kept for CAPTURE so that a failure shows where the pictures
        // part.
        int firstX = -1, firstY = -1;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
                if (fast.Pixel(x, y) != reference.Pixel(x, y)) {
                    // differing++ == 0 is true only at the first mismatch, so only those
                    // coordinates are recorded while the count keeps growing.
                    if (differing++ == 0) {
                        firstX = x;
                        firstY = y;
                    }
                }
        CAPTURE(firstX);
        CAPTURE(firstY);
        CHECK(differing == 0);
        // A non-zero alpha at the middle of the left edge rules out two empty pictures passing as
        // equal.
        CHECK(fast.Alpha(0, c.height / 2) > 0);
    }

    // A bitmap that already holds something is drawn over, not overwritten.
    Canvas fast(314, 129);
    Canvas reference(314, 129);
    // Both canvases get the same white mark at (150, 2)-(160, 5), inside the top band, before they
    // are painted.
    for (Canvas* canvas : {&fast, &reference}) {
        RECT mark = {150, 2, 160, 5};
        FillRect(canvas->Dc(), &mark, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    PaintShadowPicture(fast.Dc(), 314, 129, 0x808080, 7);
    PaintShadowRingsDirectly(reference.Dc(), 314, 129, 0x808080, 7);
    bool same = true;
    for (int32_t y = 0; y < 129; ++y)
        for (int32_t x = 0; x < 314; ++x)
            same = same && fast.Pixel(x, y) == reference.Pixel(x, y);
    CHECK(same);
    // The pixel inside the mark still has colour after painting, so what was there before shows
    // through.
    CHECK((fast.Pixel(155, 3) & 0xFFFFFF) != 0);
}

namespace {

// The top-left width x height of the DIB section selected into dc (bottom-up
// rows), as rows from the top.
std::vector<uint32_t> PictureIn(HDC dc, int32_t width, int32_t height)
{
    // Flushes so that drawing still pending in the kept bitmap's DC is in the bits before they are
    // read.
    GdiFlush();
    DIBSECTION dib{};
    std::vector<uint32_t> picture;
    // GetObjectA fills a whole DIBSECTION only for a DIB section; for any other bitmap it returns
    // a smaller size, which the check below rejects.
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    // Returns an empty picture when the bitmap has no bits, is smaller than asked, or is top-down
    // (negative biHeight), since the indexing below assumes bottom-up rows.
    if (GetObjectA(bitmap, sizeof(dib), &dib) != sizeof(dib) || !dib.dsBm.bmBits ||
        dib.dsBm.bmWidth < width || dib.dsBm.bmHeight < height || dib.dsBmih.biHeight < 0)
        return picture;
    const auto* bits = static_cast<const uint32_t*>(dib.dsBm.bmBits);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            picture.push_back(bits[static_cast<size_t>(dib.dsBm.bmHeight - 1 - y) * dib.dsBm.bmWidth + x]);
    return picture;
}

// count is -1 when Paint failed or the picture could not be read; otherwise it is the number of
// differing pixels, with the first one's place and both of its values.
struct Difference {
    int count = 0;
    int firstX = -1;
    int firstY = -1;
    uint32_t kept = 0;
    uint32_t fresh = 0;
};

// Paints with the kept bitmap and with the fresh-bitmap painter, and tells
// how many pixels differ.
Difference PaintBoth(ShadowBitmap& kept, int32_t width, int32_t height, COLORREF color, int32_t size,
                     uint32_t dpi = 96)
{
    Difference difference;
    Canvas reference(width, height);
    PaintShadowPicture(reference.Dc(), width, height, color, size, dpi);
    // A false return from Paint leaves nothing to compare.
    if (!kept.Paint(width, height, color, size, dpi)) {
        difference.count = -1;
        return difference;
    }
    const std::vector<uint32_t> picture = PictureIn(kept.Dc(), width, height);
    if (picture.empty()) {
        difference.count = -1;
        return difference;
    }
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (picture[static_cast<size_t>(y) * width + x] != reference.Pixel(x, y) &&
                difference.count++ == 0) {
                difference.firstX = x;
                difference.firstY = y;
                difference.kept = picture[static_cast<size_t>(y) * width + x];
                difference.fresh = reference.Pixel(x, y);
            }
    return difference;
}

} // namespace

TEST_CASE("the kept bitmap paints every pixel as a fresh bitmap does, whatever it held before")
{
    test::StartGdiplusOnce();
    LoadHolders();
    // One ShadowBitmap serves every case, so each paint starts from whatever the previous paint
    // left in it.
    ShadowBitmap kept;
    // Host shapes: the picture is the host grown by the size on each side.
    const struct {
        std::string name;
        int32_t hostWidth, hostHeight;
    } shapes[] = {{"1280 x 720", 1280, 720}, {"tiny", 1, 1},       {"thin across", 300, 1},
                  {"thin down", 1, 300},     {"square", 100, 100}, {"main", 300, 115},
                  {"small", 20, 12}};
    const COLORREF colors[] = {0x808080, 0x000000, 0x0000FF, 0x123456};
    // 20 sizes by 7 shapes make 140 paints in a row on the same kept bitmap.
    for (int32_t size = 1; size <= 20; ++size) {
        for (const auto& shape : shapes) {
            // Black falls on sizes 1, 5, 9, 13 and 17, so size 5 paints the built-in frame among
            // the ring cases.
            const COLORREF color = colors[size % 4];
            CAPTURE(size);
            CAPTURE(shape.name);
            CAPTURE(color);
            const Difference d =
                PaintBoth(kept, shape.hostWidth + 2 * size, shape.hostHeight + 2 * size, color, size);
            CAPTURE(d.firstX);
            CAPTURE(d.firstY);
            CAPTURE(d.kept);
            CAPTURE(d.fresh);
            CHECK(d.count == 0);
        }
    }

    // Transitions that leave pixels of one picture where the next one must be
    // clear: a band that ends up inside a larger host, a deeper band before a
    // shallower one, a frame before rings, nothing to draw after rings, and
    // larger sizes.
    const struct {
        int32_t width, height, size;
        COLORREF color;
    } sequence[] = {
        {1300, 740, 10, 0x808080},  {60, 40, 7, 0x808080},     {1100, 700, 7, 0x808080},
        {314, 129, 20, 0x404040},   {314, 129, 7, 0x808080},   {314, 129, 7, 0x808080},
        {320, 135, 10, 0},          {320, 135, 7, 0x808080},   {330, 140, 5, 0},
        {330, 140, 5, 0x010000},    {330, 140, 0, 0x808080},   {400, 300, 3, 0x808080},
        {400, 300, -4, 0x808080},   {400, 300, 151, 0x808080}, {500, 400, 60, 0x202020},
        {1280, 720, 150, 0x808080}, {1294, 734, 7, 0x808080},  {2, 2, 7, 0x808080},
        {1, 1, 1, 0x808080},        {314, 129, 7, 0x808080},
    };
    // Sizes 0, -4 and 151 all have an opacity step of 0 in the first test, so the fresh picture
    // there is empty.
    for (const auto& step : sequence) {
        CAPTURE(step.width);
        CAPTURE(step.height);
        CAPTURE(step.size);
        CAPTURE(step.color);
        const Difference d = PaintBoth(kept, step.width, step.height, step.color, step.size);
        CAPTURE(d.firstX);
        CAPTURE(d.firstY);
        CAPTURE(d.kept);
        CAPTURE(d.fresh);
        CHECK(d.count == 0);
    }
    // A zero width or a negative height is refused with false.
    CHECK_FALSE(kept.Paint(0, 10, 0x808080, 7));
    CHECK_FALSE(kept.Paint(10, -1, 0x808080, 7));
}

TEST_CASE("at another DPI the rings are the size scaled deep and rise to the same innermost alpha")
{
    test::StartGdiplusOnce();
    const struct {
        uint32_t dpi;
        int32_t depth;
    } cases[] = {{96, 7}, {120, 9}, {144, 11}, {192, 14}, {72, 5}};
    for (const auto& c : cases) {
        CAPTURE(c.dpi);
        // The expected depths are 7 * dpi / 96 rounded: 120 gives 8.75 → 9, 144 gives 10.5 → 11,
        // and 72 gives 5.25 → 5.
        CHECK(ShadowDepth(7, c.dpi) == c.depth);
        // The host is 300 x 115 scaled to the DPI, plus the depth on both sides; at 144 DPI that
        // is 450 + 22 = 472 wide.
        const int32_t width = MulDiv(300, c.dpi, 96) + 2 * c.depth;
        const int32_t height = MulDiv(115, c.dpi, 96) + 2 * c.depth;
        Canvas canvas(width, height);
        PaintShadowPicture(canvas.Dc(), width, height, 0x808080, 7, c.dpi);
        // As at 96 DPI (14, 28, ... 98), spread over the depth.
        std::vector<int> expected;
        for (int i = 1; i <= c.depth; ++i)
            expected.push_back(14 * 7 * i / c.depth);
        for (const auto& edge : EdgeProfiles(canvas, c.depth)) {
            CAPTURE(Row(edge));
            CHECK(Near(edge, expected, 2));
        }
        int drawnInside = 0;
        for (int32_t y = c.depth; y < height - c.depth; ++y)
            for (int32_t x = c.depth; x < width - c.depth; ++x)
                drawnInside += canvas.Pixel(x, y) != 0;
        CHECK(drawnInside == 0);

        // The quick ways come out as the rings drawn across the whole bitmap.
        Canvas reference(width, height);
        PaintShadowRingsDirectly(reference.Dc(), width, height, 0x808080, 7, c.dpi);
        int differing = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                differing += canvas.Pixel(x, y) != reference.Pixel(x, y);
        CHECK(differing == 0);
        // Each DPI gets a fresh kept bitmap, which then paints again 40 wider to cover a change of
        // size on the same bitmap.
        ShadowBitmap kept;
        CHECK(PaintBoth(kept, width, height, 0x808080, 7, c.dpi).count == 0);
        CHECK(PaintBoth(kept, width + 40, height, 0x808080, 7, c.dpi).count == 0);
    }
    // The rounded corners scale too: along the top row the outer ring
    // begins twice as far from the corner at 192 DPI as at 96.
    Canvas at96(314, 129), at192(628, 258);
    PaintShadowPicture(at96.Dc(), 314, 129, 0x808080, 7, 96);
    PaintShadowPicture(at192.Dc(), 628, 258, 0x808080, 7, 192);
    // Finds the first x in the top row, within 30 pixels, whose alpha reaches 5; the rounded
    // corner leaves the pixels before it fainter.
    auto firstInTopRow = [](const Canvas& canvas) {
        int at = 0;
        while (at < 30 && canvas.Alpha(at, 0) < 5)
            ++at;
        return at;
    };
    const int corner96 = firstInTopRow(at96), corner192 = firstInTopRow(at192);
    CAPTURE(corner96);
    CAPTURE(corner192);
    CHECK(corner96 > 0);
    // At 192 DPI the same corner spans twice the pixels, give or take one for rounding.
    CHECK(corner192 >= 2 * corner96 - 1);
    CHECK(corner192 <= 2 * corner96 + 1);
}

TEST_CASE("at another DPI a frame's corners and edges are drawn as much thicker as the shadow is deeper")
{
    test::StartGdiplusOnce();
    LoadHolders();
    // Each depth is size * dpi / 96 rounded: 5 at 144 is 7.5 → 8 and at 120 is 6.25 → 6; the end
    // alphas are those of the 96-DPI frame profiles.
    const struct {
        int32_t size;
        uint32_t dpi;
        int32_t depth;
        int outermost, innermost; // alpha along the middle of the left edge, as the frame has it
    } cases[] = {{5, 144, 8, 15, 111}, {5, 120, 6, 15, 111}, {10, 144, 15, 11, 137}, {10, 192, 20, 11, 137}};
    for (const auto& c : cases) {
        CAPTURE(c.size);
        CAPTURE(c.dpi);
        CHECK(ShadowDepth(c.size, c.dpi) == c.depth);
        const int32_t width = MulDiv(300, c.dpi, 96) + 2 * c.depth;
        const int32_t height = MulDiv(115, c.dpi, 96) + 2 * c.depth;
        Canvas canvas(width, height);
        PaintShadowPicture(canvas.Dc(), width, height, 0, c.size, c.dpi);
        const std::vector<int> left = EdgeProfiles(canvas, c.depth)[0];
        CAPTURE(Row(left));
        // The profile must never fall from the outside in, whatever the scaling.
        for (size_t i = 1; i < left.size(); ++i)
            CHECK(left[i] >= left[i - 1]);
        // Both ends must lie within 4 of the frame's own outer and inner alphas.
        CHECK(std::abs(left.front() - c.outermost) <= 4);
        CHECK(std::abs(left.back() - c.innermost) <= 4);
        // Where the host lies, nothing.
        int drawnInside = 0;
        for (int32_t y = c.depth; y < height - c.depth; ++y)
            for (int32_t x = c.depth; x < width - c.depth; ++x)
                drawnInside += canvas.Pixel(x, y) != 0;
        CHECK(drawnInside == 0);
        ShadowBitmap kept;
        CHECK(PaintBoth(kept, width, height, 0, c.size, c.dpi).count == 0);
    }
}

TEST_CASE("a frame for depth 5 drawn 8 deep: its band in 16 cells, 1.6 times as thick across it")
{
    // Over 466 x 189: source cuts at 0 5 20 80 95 100, destination at 0 8 32
    // and from the far edges alike.
    const std::vector<SlicePiece> cells = ScaledFrameBand(100, 100, 466, 189, 5, 8);
    // The 16 cells are five along the top, five along the bottom, and three on each side between
    // them.
    REQUIRE(cells.size() == 16);
    // The corner runs 20 * 8 / 5 = 32, so the second cell is 32 - 8 = 24 wide; the middle is 466 -
    // 64 = 402 across and 189 - 64 = 125 down, and the far cuts lie at 466 - 32 = 434 and 189 - 32
    // = 157.
    const SliceRect expected[16][2] = {
        {{0, 0, 8, 8}, {0, 0, 5, 5}},         {{8, 0, 24, 8}, {5, 0, 15, 5}},
        {{32, 0, 402, 8}, {20, 0, 60, 5}},    {{434, 0, 24, 8}, {80, 0, 15, 5}},
        {{458, 0, 8, 8}, {95, 0, 5, 5}},      {{0, 8, 8, 24}, {0, 5, 5, 15}},
        {{458, 8, 8, 24}, {95, 5, 5, 15}},    {{0, 32, 8, 125}, {0, 20, 5, 60}},
        {{458, 32, 8, 125}, {95, 20, 5, 60}}, {{0, 157, 8, 24}, {0, 80, 5, 15}},
        {{458, 157, 8, 24}, {95, 80, 5, 15}}, {{0, 181, 8, 8}, {0, 95, 5, 5}},
        {{8, 181, 24, 8}, {5, 95, 15, 5}},    {{32, 181, 402, 8}, {20, 95, 60, 5}},
        {{434, 181, 24, 8}, {80, 95, 15, 5}}, {{458, 181, 8, 8}, {95, 95, 5, 5}},
    };
    for (int i = 0; i < 16; ++i) {
        CAPTURE(i);
        CheckPiece(cells[i], expected[i][0], expected[i][1]);
    }
    // Depth 10 drawn 13 deep: across the band 13, to the corner 20 x 13 / 10 = 26.
    const std::vector<SlicePiece> thirteen = ScaledFrameBand(100, 100, 400, 200, 10, 13);
    REQUIRE(thirteen.size() == 16);
    CHECK(thirteen[0].destination.width == 13);
    CHECK(thirteen[1].destination.x == 13);
    CHECK(thirteen[2].destination.x == 26);
    // Nothing to draw without a depth; a picture too small for the corners has no middle cells.
    CHECK(ScaledFrameBand(100, 100, 400, 200, 0, 8).empty());
    // At 40 x 40 there is no room for two 32-pixel runs to the corners, which need 64 in all.
    CHECK(ScaledFrameBand(100, 100, 40, 40, 5, 8).size() < 16);
}

TEST_CASE("bilinear resampling holds the edges and keeps a flat picture flat")
{
    // One column of a frame's edge, outer pixel first, widened 5 -> 8: the
    // ends stay those of the picture, nothing blends in from beyond it.
    const std::vector<uint32_t> edge = {15u << 24, 31u << 24, 53u << 24, 79u << 24, 111u << 24};
    // One row of five alphas, outermost first, widened to eight.
    const std::vector<uint32_t> wide = ResampleBilinear(edge, 5, 1, 8, 1);
    REQUIRE(wide.size() == 8);
    std::vector<int> alphas;
    for (uint32_t pixel : wide)
        alphas.push_back(static_cast<int>(pixel >> 24));
    CAPTURE(Row(alphas));
    CHECK(alphas.front() == 15);
    CHECK(alphas.back() == 111);
    for (size_t i = 1; i < alphas.size(); ++i)
        CHECK(alphas[i] >= alphas[i - 1]);
    // Every channel alike; a flat picture stays flat at any size.
    const std::vector<uint32_t> flat(6, 0x80402010u);
    // The target sizes are both larger and smaller than 3 x 2, and their ratios to it are not
    // whole numbers.
    for (const auto& size : {std::pair<int, int>{7, 5}, {2, 1}, {13, 2}}) {
        const std::vector<uint32_t> resized = ResampleBilinear(flat, 3, 2, size.first, size.second);
        REQUIRE(resized.size() == static_cast<size_t>(size.first * size.second));
        for (uint32_t pixel : resized)
            CHECK(pixel == 0x80402010u);
    }
    // The same size: the same pixels.
    const std::vector<uint32_t> mixed = {1, 2, 3, 4, 0xFF000000u, 0x7F7F7F7Fu};
    CHECK(ResampleBilinear(mixed, 3, 2, 3, 2) == mixed);
    // Nothing to resample, or too few pixels for the size given.
    CHECK(ResampleBilinear(mixed, 0, 2, 3, 2).empty());
    CHECK(ResampleBilinear(mixed, 3, 2, 0, 2).empty());
    // 4 x 2 needs 8 pixels, but mixed holds only 6.
    CHECK(ResampleBilinear(mixed, 4, 2, 3, 2).empty());
}

TEST_CASE("a missing or zero size paints nothing")
{
    test::StartGdiplusOnce();
    Canvas canvas(40, 30);
    PaintShadowPicture(canvas.Dc(), 40, 30, 0x808080, 0);
    CHECK(canvas.Pixel(0, 15) == 0);
    HWND bare = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // The window has neither a colour nor a size property yet, so nothing is painted.
    PaintShadow(bare, canvas.Dc(), 40, 30);
    CHECK(canvas.Pixel(0, 15) == 0);
    // PaintShadow reads the colour and the size from these properties on the window it is given.
    SetPropA(bare, kShadowColorProperty, reinterpret_cast<HANDLE>(0x808080));
    SetPropA(bare, kShadowSizeProperty, reinterpret_cast<HANDLE>(3));
    PaintShadow(bare, canvas.Dc(), 40, 30);
    // x = 2 is the innermost ring at size 3.
    CHECK(canvas.Alpha(2, 15) == doctest::Approx(99).epsilon(0.03)); // step 33, ring 3
    // The properties are removed before the window is destroyed.
    RemovePropA(bare, kShadowColorProperty);
    RemovePropA(bare, kShadowSizeProperty);
    DestroyWindow(bare);
}

TEST_CASE("nine-slice corner size by image size")
{
    const struct {
        float width;
        float height;
        int32_t corner;
    } cases[] = {{100, 100, 20}, {80, 80, 10},    {81, 60, 10}, {100, 50, 5},
                 {50, 50, 5},    {80.5f, 81, 20}, {0, 0, 5}};
    // The table follows the smaller side: above 80 gives 20, above 50 up to 80 gives 10, and 50 or
    // less gives 5; 80.5 x 81 shows that a fraction above 80 counts.
    for (const auto& c : cases) {
        CAPTURE(c.width);
        CAPTURE(c.height);
        CHECK(NineSliceCornerSize(c.width, c.height) == c.corner);
    }
}

TEST_CASE("nine-slice of a 100 x 100 frame over 320 x 135")
{
    // The cuts lie 20 in from each side of the 100-pixel frame.
    const SliceGrid grid = NineSliceGrid(100, 100);
    CHECK(grid.left == 20);
    CHECK(grid.top == 20);
    CHECK(grid.right == 80);
    CHECK(grid.bottom == 80);

    const SliceRect expected[9][2] = {
        {{0, 0, 20, 20}, {0, 0, 20, 20}},       {{20, 0, 280, 20}, {20, 0, 60, 20}},
        {{300, 0, 20, 20}, {80, 0, 20, 20}},    {{0, 20, 20, 95}, {0, 20, 20, 60}},
        {{20, 20, 280, 95}, {20, 20, 60, 60}},  {{300, 20, 20, 95}, {80, 20, 20, 60}},
        {{0, 115, 20, 20}, {0, 80, 20, 20}},    {{20, 115, 280, 20}, {20, 80, 60, 20}},
        {{300, 115, 20, 20}, {80, 80, 20, 20}},
    };
    // Nine pieces, row by row from the top left; the middles stretch 60 source pixels to 280
    // across (320 - 40) and to 95 down (135 - 40).
    const auto pieces = NineSlicePieces(100, 100, 320, 135);
    for (int i = 0; i < 9; ++i) {
        CAPTURE(i);
        CheckPiece(pieces[i], expected[i][0], expected[i][1]);
    }
}

TEST_CASE("nine-slice truncates the middle sizes and the bottom row")
{
    // 320.7 x 135.9 over a 100 x 100 frame: md = 280.7 -> 280, yb = 115.9 -> 115.
    const auto pieces = NineSlicePieces(100, 100, 320.7f, 135.9f);
    CHECK(pieces[4].destination.width == 280);
    CHECK(pieces[4].destination.height == 95);
    CHECK(pieces[7].destination.y == 115);
    // The right column starts at 320.7 - 20, so its x keeps the fraction that the middle's width
    // dropped.
    CHECK(pieces[8].destination.x == doctest::Approx(300.7));
}

TEST_CASE("GdipImage loading")
{
    test::StartGdiplusOnce();
    GdipImage image;

    // doctest reruns the test case from the start for each subcase, so each subcase gets a fresh
    // image and the Release at the end.
    SUBCASE("fewer than 5 bytes: false, empty")
    {
        // Four bytes, one short of the five-byte minimum.
        ByteArray* four = CreateByteArray("\x89PNG", 4);
        CHECK_FALSE(image.LoadFromBytes(*four));
        CHECK(image.Handle() == nullptr);
        CHECK(image.Width() == 0);
        FreeByteArray(four);
    }
    SUBCASE("not an image: false, no bitmap")
    {
        const char text[] = "this is certainly not a picture of anything";
        ByteArray* bytes = CreateByteArray(text, sizeof(text));
        CHECK_FALSE(image.LoadFromBytes(*bytes));
        CHECK(image.Handle() == nullptr);
        CHECK(image.Height() == 0);
        FreeByteArray(bytes);
    }
    SUBCASE("the built-in frames decode to 100 x 100")
    {
        // Both frames load into the same holder, the second replacing the first.
        for (const ByteArray* frame : {&ShadowFrame5Png, &ShadowFrame10Png}) {
            REQUIRE(image.LoadFromBytes(*frame));
            CHECK(image.Handle() != nullptr);
            uint32_t w = 0, h = 0;
            // QuerySize must agree with Width and Height.
            image.QuerySize(&w, &h);
            CHECK(w == 100);
            CHECK(h == 100);
            CHECK(image.Width() == 100);
            CHECK(image.Height() == 100);
        }
    }
    SUBCASE("a good load followed by a bad one leaves the holder empty")
    {
        REQUIRE(image.LoadFromBytes(ShadowFrame5Png));
        const char junk[] = "junk junk junk";
        ByteArray* bytes = CreateByteArray(junk, sizeof(junk));
        CHECK_FALSE(image.LoadFromBytes(*bytes));
        // A failed load empties the holder instead of keeping the earlier bitmap.
        CHECK(image.Handle() == nullptr);
        CHECK(image.Width() == 0);
        FreeByteArray(bytes);
    }
    SUBCASE("reloading releases the earlier bitmap and memory")
    {
        // Reads this process's private committed bytes, before and after the reloads.
        auto privateBytes = [] {
            PROCESS_MEMORY_COUNTERS_EX counters{};
            counters.cb = sizeof(counters);
            K32GetProcessMemoryInfo(GetCurrentProcess(),
                                    reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters));
            return counters.PrivateUsage;
        };
        REQUIRE(image.LoadFromBytes(ShadowFrame10Png));
        const SIZE_T before = privateBytes();
        // Each kept bitmap would cost at least 40 KB: 2000 of them 80 MB.
        for (int i = 0; i < 2000; ++i)
            image.LoadFromBytes(ShadowFrame10Png);
        // The 8 MB margin is a tenth of the 80 MB that 2000 kept bitmaps would cost.
        CHECK(privateBytes() < before + 8 * 1024 * 1024);
    }
    // Releases the holder's bitmap at the end of each subcase's run.
    image.Release();
}
