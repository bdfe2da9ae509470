// The program on a Windows of another ANSI code page: the same texts, the
// same picture and the same shortcut as on the Chinese one. Run once per code
// page (TAMVORIL_TEST_CODEPAGE), each in a Wine prefix of its own; the
// picture is the README's, docs/screenshot.png (TAMVORIL_TEST_SCREENSHOT),
// made anew of the running window by the picture maker.
#include <doctest/doctest.h>

#include <windows.h>

#include <cstdlib>
#include <set>
#include <string>

#include "app/MainWindow.h"
#include "tests/support/Pictures.h"
#include "tests/support/TestSupport.h"

namespace {

UINT CodePageOfRow()
{
    const char* row = std::getenv("TAMVORIL_TEST_CODEPAGE");
    return row ? static_cast<UINT>(std::strtoul(row, nullptr, 10)) : 936u;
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
    const Picture readme = test::ReadPng(std::getenv("TAMVORIL_TEST_SCREENSHOT"));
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

    // The README's picture, pixel for pixel, made of the window as it runs
    // here: the texts are drawn in the same faces, which the fonts'
    // character set chooses.
    const test::ScratchFolder pictures("codepage-picture");
    int differences = -1;
    CAPTURE(differences);
    CHECK(test::WaitUntil(
        [&] {
            const test::MadePicture made = test::MakePictureOf(run.process.Id(), pictures.Path());
            return made.code == 0 &&
                   (differences = test::DifferentPixels(made.picture.pixels, readme.pixels)) == 0;
        },
        15000));

    // The shortcut, under its own name, is all the program writes.
    SendMessageW(GetDlgItem(window, MainWindow::kCreateShortcutButtonId), BM_CLICK, 0, 0);
    CHECK(test::WaitUntil([&] { return test::FileExists(run.folder.Path() + "\\启动扫描仪.lnk"); }, 5000));
    test::PumpFor(300);
    CHECK(FilesIn(run.folder.Path()) == std::set<std::string>{"Tamvoril.exe", "启动扫描仪.lnk"});

    PostMessageW(window, WM_CLOSE, 0, 0);
    CHECK(run.process.Wait(10000) == 0u);
}
