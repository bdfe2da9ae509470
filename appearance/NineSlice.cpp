#include "appearance/NineSlice.h"

int32_t NineSliceCornerSize(float imageWidth, float imageHeight)
{
    const float tolerance = 1e-7f;
    if (imageWidth - 80 > tolerance && imageHeight - 80 > tolerance)
        return 20;
    if (imageWidth - 50 > tolerance && imageHeight - 50 > tolerance)
        return 10;
    return 5;
}

SliceGrid NineSliceGrid(float imageWidth, float imageHeight)
{
    const int32_t corner = NineSliceCornerSize(imageWidth, imageHeight);
    return SliceGrid{corner, corner, static_cast<int32_t>(imageWidth - corner),
                     static_cast<int32_t>(imageHeight - corner)};
}

std::array<SlicePiece, 9> NineSlicePieces(float imageWidth, float imageHeight, float width, float height)
{
    const SliceGrid g = NineSliceGrid(imageWidth, imageHeight);
    const float left = static_cast<float>(g.left);
    const float top = static_cast<float>(g.top);
    const float right = static_cast<float>(g.right);
    const float bottom = static_cast<float>(g.bottom);

    const float ms = right - left;
    const float ns = bottom - top;
    const float rw = imageWidth - right;
    const float bh = imageHeight - bottom;
    const float md = static_cast<float>(static_cast<int32_t>(width - left - rw));
    const float nd = static_cast<float>(static_cast<int32_t>(height - top - bh));
    const float yb = static_cast<float>(static_cast<int32_t>(height - bh));
    const float xr = width - rw;

    return {{
        {{0, 0, left, top}, {0, 0, left, top}},
        {{left, 0, md, top}, {left, 0, ms, top}},
        {{xr, 0, rw, top}, {right, 0, rw, top}},
        {{0, top, left, nd}, {0, top, left, ns}},
        {{left, top, md, nd}, {left, top, ms, ns}},
        {{xr, top, rw, nd}, {right, top, rw, ns}},
        {{0, yb, left, bh}, {0, bottom, left, bh}},
        {{left, yb, md, bh}, {left, bottom, ms, bh}},
        {{xr, yb, rw, bh}, {right, bottom, rw, bh}},
    }};
}
