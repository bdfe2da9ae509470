// waitpaint, which scripts/run.sh runs before its screenshot: it returns once
// the program's main window is painted, and says so when none shows.
#include <doctest/doctest.h>

#include <string>

#include "app/MainWindow.h"
#include "tests/support/TestSupport.h"

namespace {

test::Process StartWaitPaint(const std::string& arguments)
{
    test::Process tool;
    REQUIRE(tool.Start(test::BinDir() + "\\waitpaint.exe", arguments));
    return tool;
}

} // namespace

TEST_CASE("waitpaint waits for a window that shows later and ends with 0 once it is painted")
{
    test::Process tool = StartWaitPaint(test::Utf8(MainWindow::kClassName) + " 60000");
    test::RunningProgram run = test::StartProgram("waitpaint");
    REQUIRE(run.window != nullptr);
    CHECK(tool.Wait(60000) == 0u);
}

TEST_CASE("waitpaint ends with 1 when no such window shows in time, 2 for wrong arguments")
{
    struct Case {
        const char* arguments;
        DWORD code;
    };
    const Case cases[] = {{"NoSuchWindowClass 300", 1}, {"", 2}, {"NoSuchWindowClass soon", 2}, {"a b c", 2}};
    for (const Case& c : cases) {
        CAPTURE(c.arguments);
        CHECK(StartWaitPaint(c.arguments).Wait(60000) == c.code);
    }
}
