// The shortcut command run inside the test process, whose current folder can
// be set apart from the folder of its program file (the test executable's).
#include <doctest/doctest.h>

#include <ole2.h>

#include <string>

#include "app/ScannerCommands.h"
#include "app/Texts.h"
#include "tests/support/TestSupport.h"

namespace {

// Removes a file when it ends, and once before.
struct RemovedFile {
    std::string path;
    explicit RemovedFile(std::string p) : path(std::move(p)) { DeleteFileA(path.c_str()); }
    ~RemovedFile() { DeleteFileA(path.c_str()); }
};

// The current folder for as long as it lives.
struct CurrentFolder {
    char previous[MAX_PATH] = {};
    bool entered = false;
    explicit CurrentFolder(const std::string& folder)
    {
        GetCurrentDirectoryA(MAX_PATH, previous);
        entered = SetCurrentDirectoryA(folder.c_str()) != FALSE;
    }
    ~CurrentFolder() { SetCurrentDirectoryA(previous); }
};

} // namespace

TEST_CASE("the shortcut is saved in the program's folder whatever the current folder is")
{
    REQUIRE(SUCCEEDED(OleInitialize(nullptr)));
    const test::ScratchFolder scratch("current");
    const std::string& elsewhere = scratch.Path();
    RemovedFile beside(test::BinDir() + "\\" + texts::kShortcutFile);
    RemovedFile stray(elsewhere + "\\" + texts::kShortcutFile);
    {
        CurrentFolder current(elsewhere);
        REQUIRE(current.entered);
        CreateWizardShortcut();
    }
    CHECK(test::FileExists(beside.path));
    CHECK_FALSE(test::FileExists(stray.path));
    OleUninitialize();
}
