/*
 * Brings the picture maker's output into the tests. ReadPng decodes a PNG through GDI+ into rows
 * of 0x00RRGGBB pixels. MakePictureOf runs pictures.exe from the test binary's folder against a
 * process id and reads the frame it prints from its output. It then loads the PNG that the maker
 * wrote.
 */
#include "tests/support/Pictures.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstdio>

#include "tests/support/TestSupport.h"

namespace test {

Picture ReadPng(std::string path)
{
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;
    // GDI+ is started lazily, once per process, and never shut down; if startup fails the token
    // stays 0 and the next call tries again.
    static ULONG_PTR gdiplus = 0;
    if (!gdiplus) {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&gdiplus, &input, nullptr);
    }
    Picture picture;
    Gdiplus::Bitmap bitmap(Wide(path).c_str());
    if (bitmap.GetLastStatus() != Gdiplus::Ok)
        return picture;
    picture.width = static_cast<int32_t>(bitmap.GetWidth());
    picture.height = static_cast<int32_t>(bitmap.GetHeight());
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x) {
            Gdiplus::Color color;
            bitmap.GetPixel(x, y, &color);
            // The alpha byte is masked off, so only colour is compared.
            picture.pixels.push_back(color.GetValue() & 0xFFFFFF);
        }
    return picture;
}

MadePicture MakePictureOf(DWORD processId, const std::string& folder)
{
    MadePicture made;
    const std::string file = folder + "\\made.png";
    std::string output;
    made.code = RunAndCapture("\"" + BinDir() + "\\pictures.exe\" --attach " + std::to_string(processId) +
                                  " --out \"" + file + "\"",
                              output);
    // If no "frame:" line with four numbers appears, frame stays an empty RECT; "frame: 10 20 300
    // 200" gives {10, 20, 310, 220}.
    long left = 0, top = 0, width = 0, height = 0;
    const size_t at = output.find("frame: ");
    if (at != std::string::npos &&
        std::sscanf(output.c_str() + at, "frame: %ld %ld %ld %ld", &left, &top, &width, &height) == 4)
        made.frame = RECT{left, top, left + width, top + height};
    // The PNG is read whatever the exit code; with no file the picture is empty.
    made.picture = ReadPng(file);
    return made;
}

} // namespace test
