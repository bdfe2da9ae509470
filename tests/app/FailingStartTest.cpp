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

    HWND box = test::WaitForTopWindow(process.Id(), L"#32770", 20000);
    REQUIRE(box != nullptr);
    // The box's texts are written out byte for byte: the point is that they are exactly these.
    CHECK(test::WindowText(box) == "错误");
    CHECK(GetWindow(box, GW_OWNER) == nullptr);
    const std::string expected = "运行时出错!\r\n\r\n错误信息：载入启动窗口失败\r\n";
    HWND text = GetDlgItem(box, 0xFFFF);
    REQUIRE(text != nullptr);
    CHECK(test::WindowText(text) == expected);
    // The box is not the program: no main window exists meanwhile.
    CHECK(test::FindTopWindow(process.Id(), MainWindow::kClassName, false) == nullptr);

    PostMessageA(box, WM_COMMAND, IDOK, 0);
    CHECK(process.Wait(10000) == 0xFFFFFFFFu);
    CHECK_FALSE(test::FileExists(folder + "\\exit-routines-ran"));
}
