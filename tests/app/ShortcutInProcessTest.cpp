// The shortcut command run inside the test process, whose current folder can
// be set apart from the folder of its program file (the test executable's).
#include <doctest/doctest.h>

#include <ole2.h>

#include <string>

#include "app/ScannerCommands.h"
#include "tests/support/TestSupport.h"

namespace {

// Removes a file when it ends, and once before.
struct RemovedFile {
    std::string path;
    explicit RemovedFile(std::string p) : path(std::move(p)) { DeleteFileW(test::Wide(path).c_str()); }
    ~RemovedFile() { DeleteFileW(test::Wide(path).c_str()); }
};

// The current folder for as long as it lives.
struct CurrentFolder {
    wchar_t previous[MAX_PATH] = {};
    bool entered = false;
    explicit CurrentFolder(const std::string& folder)
    {
        GetCurrentDirectoryW(MAX_PATH, previous);
        entered = SetCurrentDirectoryW(test::Wide(folder).c_str()) != FALSE;
    }
    ~CurrentFolder() { SetCurrentDirectoryW(previous); }
};

} // namespace

TEST_CASE("the shortcut is saved in the program's folder whatever the current folder is")
{
    REQUIRE(SUCCEEDED(OleInitialize(nullptr)));
    const test::ScratchFolder scratch("current");
    const std::string& elsewhere = scratch.Path();
    RemovedFile beside(test::BinDir() + "\\启动扫描仪.lnk");
    RemovedFile stray(elsewhere + "\\启动扫描仪.lnk");
    {
        CurrentFolder current(elsewhere);
        REQUIRE(current.entered);
        CreateWizardShortcut();
    }
    CHECK(test::FileExists(beside.path));
    CHECK_FALSE(test::FileExists(stray.path));
    OleUninitialize();
}
