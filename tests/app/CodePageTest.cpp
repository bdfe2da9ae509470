// The program on a Windows of another ANSI code page: the same texts, the
// same picture and the same shortcut as on the Chinese one. Run once per code
// page (TAMVORIL_TEST_CODEPAGE), each in a Wine prefix of its own; the
// picture is the README's, docs/screenshot.png (TAMVORIL_TEST_SCREENSHOT).
#include <doctest/doctest.h>

#include <windows.h>

#include <cstdlib>
#include <set>
#include <string>

#include "app/MainWindow.h"
#include "tests/appearance/GdiplusSession.h"
#include "tests/support/TestSupport.h"

namespace {

// Where the README's picture stands, from the main window's top left corner:
// the window with its shadow and some of the desktop around it.
constexpr int kPictureLeft = -40, kPictureTop = -37;

UINT CodePageOfRow()
{
    const char* row = std::getenv("TAMVORIL_TEST_CODEPAGE");
    return row ? static_cast<UINT>(std::strtoul(row, nullptr, 10)) : 936u;
}

// The pixels of a PNG file, row by row; empty when it cannot be read. A path
// of the host (/...) is read through Wine's drive Z:.
test::ScreenPixels ReadPicture(std::string path)
{
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;
    test::StartGdiplusOnce();
    test::ScreenPixels picture;
    Gdiplus::Bitmap bitmap(test::Wide(path).c_str());
    if (bitmap.GetLastStatus() != Gdiplus::Ok)
        return picture;
    const int width = static_cast<int>(bitmap.GetWidth()), height = static_cast<int>(bitmap.GetHeight());
    picture.rect = RECT{0, 0, width, height};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Gdiplus::Color color;
            bitmap.GetPixel(x, y, &color);
            picture.pixels.push_back(RGB(color.GetR(), color.GetG(), color.GetB()));
        }
    return picture;
}

int Differences(const test::ScreenPixels& a, const test::ScreenPixels& b)
{
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return -1;
    int count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        count += a.pixels[i] != b.pixels[i] ? 1 : 0;
    return count;
}

std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> names;
    WIN32_FIND_DATAW entry = {};
    FindHandle search(FindFirstFileW(test::Wide(folder + "\\*").c_str(), &entry));
    for (bool more = bool(search); more; more = FindNextFileW(search.get(), &entry) != FALSE) {
        const std::string name = test::Utf8(entry.cFileName);
        if (name != "." && name != "..")
            names.insert(name);
    }
    return names;
}

} // namespace

TEST_CASE("the system's ANSI code page is the row's") { CHECK(GetACP() == CodePageOfRow()); }

TEST_CASE("texts, picture and shortcut are the Chinese system's on this code page")
{
    const test::ScreenPixels readme = ReadPicture(std::getenv("TAMVORIL_TEST_SCREENSHOT"));
    REQUIRE_FALSE(readme.pixels.empty());

    test::RunningProgram run = test::StartProgram("codepage");
    REQUIRE(run.window != nullptr);
    HWND window = run.window;

    CHECK(test::WindowText(window) == "Tamvoril 制作：Oskavel");
    CHECK(test::WindowText(GetDlgItem(window, MainWindow::kHintLabelId)) ==
          "可以在安装了扫描仪的电脑上Tamvoril，不用再到处找了！");
    CHECK(test::WindowText(GetDlgItem(window, MainWindow::kStartScannerButtonId)) == "启动扫描仪");
    CHECK(test::WindowText(GetDlgItem(window, MainWindow::kCreateShortcutButtonId)) == "创建快捷方式");
    CHECK(test::WindowText(GetDlgItem(window, MainWindow::kHomePageButtonId)) == "官网");

    // The picture as the README shows it, pixel for pixel: the texts are
    // drawn in the same faces here, which the fonts' character set chooses.
    SetCursorPos(5, 5);
    REQUIRE(test::BringToForeground(window));
    RECT rect;
    GetWindowRect(window, &rect);
    const RECT pictured = {rect.left + kPictureLeft, rect.top + kPictureTop,
                           rect.left + kPictureLeft + readme.rect.right,
                           rect.top + kPictureTop + readme.rect.bottom};
    int differences = -1;
    CAPTURE(differences);
    CHECK(test::WaitUntil(
        [&] { return (differences = Differences(test::CaptureScreen(pictured), readme)) == 0; }, 5000));

    // The shortcut, under its own name, is all the program writes.
    SendMessageW(GetDlgItem(window, MainWindow::kCreateShortcutButtonId), BM_CLICK, 0, 0);
    CHECK(test::WaitUntil([&] { return test::FileExists(run.folder.Path() + "\\启动扫描仪.lnk"); }, 5000));
    test::PumpFor(300);
    CHECK(FilesIn(run.folder.Path()) == std::set<std::string>{"Tamvoril.exe", "启动扫描仪.lnk"});

    PostMessageW(window, WM_CLOSE, 0, 0);
    CHECK(run.process.Wait(10000) == 0u);
}
