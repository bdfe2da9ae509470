// Shadow pictures painted into real 32-bit DIB sections and read back pixel
// by pixel; nine-slice geometry; decoding frames with GdipImage.
#include <doctest/doctest.h>

#include <windows.h>
#include <psapi.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "appearance/GdipImage.h"
#include "appearance/NineSlice.h"
#include "appearance/ShadowImages.h"
#include "appearance/ShadowPainting.h"
#include "common/Dib.h"
#include "common/Owner.h"
#include "resources/frames/ShadowFrames.h"
#include "tests/appearance/GdiplusSession.h"

namespace {

// A bottom-up 32-bit DIB section selected into a memory DC, as the shadow
// window's repaint makes it.
class Canvas final {
public:
    Canvas(int32_t width, int32_t height) : width_(width), height_(height), dc_(CreateCompatibleDC(nullptr))
    {
        BITMAPINFO info = Dib32Info(width, height);
        void* bits = nullptr;
        bitmap_.reset(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        bits_ = static_cast<uint32_t*>(bits);
        previous_ = SelectObject(dc_.get(), bitmap_.get());
    }
    ~Canvas() { SelectObject(dc_.get(), previous_); }

    HDC Dc() const { return dc_.get(); }
    uint32_t Pixel(int32_t x, int32_t y) const
    {
        GdiFlush();
        return bits_[(height_ - 1 - y) * width_ + x];
    }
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
    std::vector<std::vector<int>> edges(4);
    const int32_t w = canvas.Width();
    const int32_t h = canvas.Height();
    for (int i = 0; i < depth; ++i) {
        edges[0].push_back(canvas.Alpha(i, h / 2));
        edges[1].push_back(canvas.Alpha(w / 2, i));
        edges[2].push_back(canvas.Alpha(w - 1 - i, h / 2));
        edges[3].push_back(canvas.Alpha(w / 2, h - 1 - i));
    }
    return edges;
}

bool Near(const std::vector<int>& actual, const std::vector<int>& expected, int tolerance)
{
    if (actual.size() != expected.size())
        return false;
    for (size_t i = 0; i < actual.size(); ++i)
        if (std::abs(actual[i] - expected[i]) > tolerance)
            return false;
    return true;
}

std::vector<int> Rings(int step, int size)
{
    std::vector<int> alphas;
    for (int i = 1; i <= size; ++i)
        alphas.push_back(step * i);
    return alphas;
}

void LoadHolders()
{
    if (!ShadowImage5)
        ShadowImage5 = new GdipImage;
    if (!ShadowImage10)
        ShadowImage10 = new GdipImage;
}

} // namespace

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
    const struct {
        int32_t radius;
        float expectedWidth; // of the bounds of the path
        int expectedPoints;  // 4 for a rectangle, more for arcs
    } cases[] = {{0, 300, 4}, {-5, 300, 4}, {4, 300, 0}, {150, 300, 0}};
    for (const auto& c : cases) {
        CAPTURE(c.radius);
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
        Gdiplus::DllExports::GdipDeletePath(path);
    }
    // With radius 150 the arcs are 200 wide: the first one (top left, from
    // 180 to 270 degrees) ends 100 px right of x, at the top edge.
    Gdiplus::GpPath* path = MakeRoundRectPath(0, 0, 300, 250, 150);
    INT count = 0;
    Gdiplus::DllExports::GdipGetPointCount(path, &count);
    std::vector<Gdiplus::GpPointF> points(count);
    Gdiplus::DllExports::GdipGetPathPoints(path, points.data(), count);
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
    PaintShadowPicture(canvas.Dc(), 314, 129, 0x808080, 7);

    for (const auto& edge : EdgeProfiles(canvas, 7)) {
        CAPTURE(Row(edge));
        CHECK(Near(edge, Rings(14, 7), 2));
    }
    // Pre-multiplied grey: the innermost ring's channels are 0x80 x 98 / 255.
    const uint32_t inner = canvas.Pixel(6, 64);
    const int r = (inner >> 16) & 0xFF, g = (inner >> 8) & 0xFF, b = inner & 0xFF;
    CHECK(r == g);
    CHECK(g == b);
    CHECK(std::abs(b - 128 * 98 / 255) <= 2);

    int drawnInside = 0;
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
    const std::vector<int> frame10Far = {11, 19, 28, 40, 53, 68, 85, 105, 122, 124};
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
        Canvas fast(c.width, c.height);
        Canvas reference(c.width, c.height);
        PaintShadowPicture(fast.Dc(), c.width, c.height, c.color, c.size);
        PaintShadowRingsDirectly(reference.Dc(), c.width, c.height, c.color, c.size);
        int differing = 0;
        int firstX = -1, firstY = -1;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
                if (fast.Pixel(x, y) != reference.Pixel(x, y)) {
                    if (differing++ == 0) {
                        firstX = x;
                        firstY = y;
                    }
                }
        CAPTURE(firstX);
        CAPTURE(firstY);
        CHECK(differing == 0);
        CHECK(fast.Alpha(0, c.height / 2) > 0);
    }

    // A bitmap that already holds something is drawn over, not overwritten.
    Canvas fast(314, 129);
    Canvas reference(314, 129);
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
    CHECK((fast.Pixel(155, 3) & 0xFFFFFF) != 0);
}

namespace {

// The top-left width x height of the DIB section selected into dc (bottom-up
// rows), as rows from the top.
std::vector<uint32_t> PictureIn(HDC dc, int32_t width, int32_t height)
{
    GdiFlush();
    DIBSECTION dib{};
    std::vector<uint32_t> picture;
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    if (GetObjectA(bitmap, sizeof(dib), &dib) != sizeof(dib) || !dib.dsBm.bmBits ||
        dib.dsBm.bmWidth < width || dib.dsBm.bmHeight < height || dib.dsBmih.biHeight < 0)
        return picture;
    const auto* bits = static_cast<const uint32_t*>(dib.dsBm.bmBits);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            picture.push_back(bits[static_cast<size_t>(dib.dsBm.bmHeight - 1 - y) * dib.dsBm.bmWidth + x]);
    return picture;
}

struct Difference {
    int count = 0;
    int firstX = -1;
    int firstY = -1;
    uint32_t kept = 0;
    uint32_t fresh = 0;
};

// Paints with the kept bitmap and with the fresh-bitmap painter, and tells
// how many pixels differ.
Difference PaintBoth(ShadowBitmap& kept, int32_t width, int32_t height, COLORREF color, int32_t size)
{
    Difference difference;
    Canvas reference(width, height);
    PaintShadowPicture(reference.Dc(), width, height, color, size);
    if (!kept.Paint(width, height, color, size)) {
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
    ShadowBitmap kept;
    // Host shapes: the picture is the host grown by the size on each side.
    const struct {
        std::string name;
        int32_t hostWidth, hostHeight;
    } shapes[] = {{"1280 x 720", 1280, 720}, {"tiny", 1, 1},       {"thin across", 300, 1},
                  {"thin down", 1, 300},     {"square", 100, 100}, {"main", 300, 115},
                  {"small", 20, 12}};
    const COLORREF colors[] = {0x808080, 0x000000, 0x0000FF, 0x123456};
    for (int32_t size = 1; size <= 20; ++size) {
        for (const auto& shape : shapes) {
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
    CHECK_FALSE(kept.Paint(0, 10, 0x808080, 7));
    CHECK_FALSE(kept.Paint(10, -1, 0x808080, 7));
}

TEST_CASE("a missing or zero size paints nothing")
{
    test::StartGdiplusOnce();
    Canvas canvas(40, 30);
    PaintShadowPicture(canvas.Dc(), 40, 30, 0x808080, 0);
    CHECK(canvas.Pixel(0, 15) == 0);
    HWND bare = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    PaintShadow(bare, canvas.Dc(), 40, 30);
    CHECK(canvas.Pixel(0, 15) == 0);
    SetPropA(bare, "Rezev.WndShadow.Color", reinterpret_cast<HANDLE>(0x808080));
    SetPropA(bare, "Rezev.WndShadow.Size", reinterpret_cast<HANDLE>(3));
    PaintShadow(bare, canvas.Dc(), 40, 30);
    CHECK(canvas.Alpha(2, 15) == doctest::Approx(99).epsilon(0.03)); // step 33, ring 3
    RemovePropA(bare, "Rezev.WndShadow.Color");
    RemovePropA(bare, "Rezev.WndShadow.Size");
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
    for (const auto& c : cases) {
        CAPTURE(c.width);
        CAPTURE(c.height);
        CHECK(NineSliceCornerSize(c.width, c.height) == c.corner);
    }
}

TEST_CASE("nine-slice of a 100 x 100 frame over 320 x 135")
{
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
    const auto pieces = NineSlicePieces(100, 100, 320, 135);
    for (int i = 0; i < 9; ++i) {
        CAPTURE(i);
        const SliceRect& d = pieces[i].destination;
        const SliceRect& s = pieces[i].source;
        CHECK(d.x == expected[i][0].x);
        CHECK(d.y == expected[i][0].y);
        CHECK(d.width == expected[i][0].width);
        CHECK(d.height == expected[i][0].height);
        CHECK(s.x == expected[i][1].x);
        CHECK(s.y == expected[i][1].y);
        CHECK(s.width == expected[i][1].width);
        CHECK(s.height == expected[i][1].height);
    }
}

TEST_CASE("nine-slice truncates the middle sizes and the bottom row")
{
    // 320.7 x 135.9 over a 100 x 100 frame: md = 280.7 -> 280, yb = 115.9 -> 115.
    const auto pieces = NineSlicePieces(100, 100, 320.7f, 135.9f);
    CHECK(pieces[4].destination.width == 280);
    CHECK(pieces[4].destination.height == 95);
    CHECK(pieces[7].destination.y == 115);
    CHECK(pieces[8].destination.x == doctest::Approx(300.7));
}

TEST_CASE("GdipImage loading")
{
    test::StartGdiplusOnce();
    GdipImage image;

    SUBCASE("fewer than 5 bytes: false, empty")
    {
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
        for (const ByteArray* frame : {&ShadowFrame5Png, &ShadowFrame10Png}) {
            REQUIRE(image.LoadFromBytes(*frame));
            CHECK(image.Handle() != nullptr);
            uint32_t w = 0, h = 0;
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
        CHECK(image.Handle() == nullptr);
        CHECK(image.Width() == 0);
        FreeByteArray(bytes);
    }
    SUBCASE("reloading releases the earlier bitmap and memory")
    {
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
        CHECK(privateBytes() < before + 8 * 1024 * 1024);
    }
    image.Release();
}
