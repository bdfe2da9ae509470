// The program in folders, and under file names, that no ANSI code page holds:
// it starts, starts the wizard, writes its shortcut beside itself, and a
// second copy brings the first forward.
#include <doctest/doctest.h>

#include <windows.h>

#include <string>

#include "app/MainWindow.h"
#include "tests/support/TestSupport.h"

namespace {

void Click(HWND window, int id) { SendMessageW(GetDlgItem(window, id), BM_CLICK, 0, 0); }

} // namespace

TEST_CASE("folder and file names outside the code page")
{
    struct Case {
        const char* folder;
        const char* fileName;
    };
    const Case cases[] = {
        {"عربي", "Tamvoril.exe"},
        {"Папка 文件夹", "Тамворил.exe"},
        // Beyond the BMP: surrogate pairs in UTF-16.
        {"\U00020000\U0001F5A8", "\U0001F5A8.exe"},
    };
    for (const Case& c : cases) {
        const std::string folderName = c.folder, fileName = c.fileName;
        CAPTURE(folderName);
        CAPTURE(fileName);
        const test::ScratchFolder scratch("names");
        const std::string folder = scratch.Path() + "\\" + c.folder;
        REQUIRE(CreateDirectoryW(test::Wide(folder).c_str(), nullptr));
        const std::string program = test::CopyProgramTo(folder, c.fileName);
        REQUIRE_FALSE(program.empty());
        REQUIRE_FALSE(test::CopyFromBin("stub_recorder.exe", folder, "wiaacmgr.exe").empty());

        test::Process first;
        REQUIRE(first.Start(program, "", folder));
        HWND window = test::WaitForTopWindow(first.Id(), MainWindow::kClassName, 20000);
        REQUIRE(window != nullptr);

        Click(window, MainWindow::kStartScannerButtonId);
        CHECK(test::WaitUntil([&] { return test::ReadFile(folder + "\\wiaacmgr.exe.log") == "wiaacmgr\n"; },
                              5000));
        Click(window, MainWindow::kCreateShortcutButtonId);
        CHECK(test::WaitUntil([&] { return test::FileExists(folder + "\\启动扫描仪.lnk"); }, 5000));

        // A second copy finds the first by its file name and brings it back.
        PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        REQUIRE(test::WaitUntil([&] { return IsIconic(window) != FALSE; }, 5000));
        test::Process second;
        REQUIRE(second.Start(program, "", folder));
        CHECK(second.Wait(20000) == 0u);
        CHECK(test::WaitUntil([&] { return !IsIconic(window) && GetForegroundWindow() == window; }, 5000));
        CHECK(first.Running());

        PostMessageW(window, WM_CLOSE, 0, 0);
        CHECK(first.Wait(10000) == 0u);
    }
}
