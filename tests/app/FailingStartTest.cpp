// When the main window cannot be made, the program says so in its error box
// and ends with exit code -1 without running its exit routines, even where
// the C runtime calls them as the process detaches.
#include <doctest/doctest.h>

#include "app/MainWindow.h"
#include "tests/support/TestSupport.h"

TEST_CASE("a main window that cannot be created ends the program with the error box and -1")
{
    const test::ScratchFolder scratch("failstart");
    const std::string& folder = scratch.Path();
    const std::string probe = test::CopyFromBin("failing_start_probe.exe", folder);
    REQUIRE(!probe.empty());
    REQUIRE(!test::CopyFromBin("exit_routines_at_detach.dll", folder).empty());
    test::Process process;
    REQUIRE(process.Start(probe, "", folder));

    HWND box = test::WaitForTopWindow(process.Id(), "#32770", 20000);
    REQUIRE(box != nullptr);
    // The box's texts are written out byte for byte: the point is that they are exactly these.
    CHECK(test::WindowText(box) == "\xB4\xED\xCE\xF3"); // 错误
    CHECK(GetWindow(box, GW_OWNER) == nullptr);
    // "运行时出错!" CR LF CR LF "错误信息：载入启动窗口失败" CR LF
    const std::string expected = "\xD4\xCB\xD0\xD0\xCA\xB1\xB3\xF6\xB4\xED!\r\n\r\n"
                                 "\xB4\xED\xCE\xF3\xD0\xC5\xCF\xA2\xA3\xBA"
                                 "\xD4\xD8\xC8\xEB\xC6\xF4\xB6\xAF\xB4\xB0\xBF\xDA\xCA\xA7\xB0\xDC\r\n";
    HWND text = GetDlgItem(box, 0xFFFF);
    REQUIRE(text != nullptr);
    CHECK(test::WindowText(text) == expected);
    // The box is not the program: no main window exists meanwhile.
    CHECK(test::FindTopWindow(process.Id(), MainWindow::kClassName, false) == nullptr);

    PostMessageA(box, WM_COMMAND, IDOK, 0);
    CHECK(process.Wait(10000) == 0xFFFFFFFFu);
    CHECK_FALSE(test::FileExists(folder + "\\exit-routines-ran"));
}
