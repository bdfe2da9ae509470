// Copies of the real program: a later one shows nothing, ends with 0 and
// brings the running copy's main window to the front.
#include <doctest/doctest.h>

#include "app/MainWindow.h"
#include "appearance/WindowShadow.h"
#include "tests/guard/GuardTestSupport.h"

namespace {

struct RunningCopy {
    test::Process process;
    HWND main = nullptr;
};

RunningCopy StartFirstCopy(const std::string& path, const std::string& folder)
{
    RunningCopy copy;
    REQUIRE(copy.process.Start(path, "", folder));
    copy.main = test::WaitForTopWindow(copy.process.Id(), MainWindow::kClassName, 20000);
    REQUIRE(copy.main != nullptr);
    // Dressed: its shadow, the last step of start-up, shows.
    test::WaitUntil(
        [&] { return test::FindTopWindow(copy.process.Id(), WindowShadow::kClassName, true) != nullptr; },
        10000);
    return copy;
}

// Starts a later copy and waits for its end, watching that it never shows a window.
DWORD RunLaterCopy(const std::string& path, const std::string& folder, bool* showedWindow)
{
    test::Process later;
    REQUIRE(later.Start(path, "", folder));
    *showedWindow = false;
    DWORD code = STILL_ACTIVE;
    test::WaitUntil(
        [&] {
            *showedWindow = *showedWindow || guardtest::HasVisibleWindow(later.Id());
            code = later.Wait(0);
            return code != STILL_ACTIVE;
        },
        20000);
    return code;
}

// A window of the test's own that holds the foreground while a later copy starts.
HWND MakeForegroundWindow()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "GuardForegroundHolder";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, wc.lpszClassName, "holder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                                  300, nullptr, nullptr, wc.hInstance, nullptr);
    test::BringToForeground(window);
    return window;
}

} // namespace

TEST_CASE("a later copy ends with 0 and restores the minimised running copy")
{
    const test::ScratchFolder scratch("program");
    const std::string& folder = scratch.Path();
    std::string path = test::CopyProgramTo(folder);
    REQUIRE(!path.empty());
    RunningCopy first = StartFirstCopy(path, folder);

    ShowWindow(first.main, SW_MINIMIZE);
    REQUIRE(test::WaitUntil([&] { return IsIconic(first.main) != 0; }, 5000));

    bool showedWindow = true;
    CHECK(RunLaterCopy(path, folder, &showedWindow) == 0u);
    CHECK(!showedWindow);
    CHECK(
        test::WaitUntil([&] { return !IsIconic(first.main) && GetForegroundWindow() == first.main; }, 5000));
    CHECK(first.process.Running());
}

TEST_CASE("a later copy brings the main window forward, not its shadow")
{
    const test::ScratchFolder scratch("shadowed");
    const std::string& folder = scratch.Path();
    std::string path = test::CopyProgramTo(folder);
    REQUIRE(!path.empty());
    RunningCopy first = StartFirstCopy(path, folder);
    // The shadow stands above the main window in the order the search walks.
    REQUIRE(test::FindTopWindow(first.process.Id(), WindowShadow::kClassName, true) != nullptr);
    HWND holder = MakeForegroundWindow();
    REQUIRE(GetForegroundWindow() == holder);

    bool showedWindow = true;
    CHECK(RunLaterCopy(path, folder, &showedWindow) == 0u);
    CHECK(!showedWindow);
    CHECK(test::WaitUntil([&] { return GetForegroundWindow() == first.main; }, 5000));
    DestroyWindow(holder);
}

TEST_CASE("a later copy restores its own running copy, not another program of the same file name")
{
    // The stranger runs first, so the system lists it before our copy.
    const test::ScratchFolder strangerScratch("stranger");
    const std::string& strangerFolder = strangerScratch.Path();
    std::string strangerPath = guardtest::CopyProbeTo(strangerFolder, "Tamvoril.exe");
    REQUIRE(!strangerPath.empty());
    test::Process stranger;
    REQUIRE(stranger.Start(strangerPath, "noguard mainwindow wait=120000", strangerFolder));
    HWND strangerWindow = test::WaitForTopWindow(stranger.Id(), L"GuardProbeMain", 20000);
    REQUIRE(strangerWindow != nullptr);
    ShowWindow(strangerWindow, SW_MINIMIZE);
    REQUIRE(test::WaitUntil([&] { return IsIconic(strangerWindow) != 0; }, 5000));

    const test::ScratchFolder ours("ours");
    const std::string& folder = ours.Path();
    std::string path = test::CopyProgramTo(folder);
    REQUIRE(!path.empty());
    RunningCopy first = StartFirstCopy(path, folder);
    ShowWindow(first.main, SW_MINIMIZE);
    REQUIRE(test::WaitUntil([&] { return IsIconic(first.main) != 0; }, 5000));

    bool showedWindow = true;
    CHECK(RunLaterCopy(path, folder, &showedWindow) == 0u);
    CHECK(!showedWindow);
    CHECK(
        test::WaitUntil([&] { return !IsIconic(first.main) && GetForegroundWindow() == first.main; }, 5000));
    CHECK(IsIconic(strangerWindow));
    CHECK(stranger.Running());
}

TEST_CASE("a copy under another file name is stopped, and nothing is brought forward")
{
    const test::ScratchFolder scratch("renamed");
    const std::string& folder = scratch.Path();
    std::string path = test::CopyProgramTo(folder);
    std::string renamed = test::CopyProgramTo(folder, "Renamed.exe");
    REQUIRE(!path.empty());
    REQUIRE(!renamed.empty());
    RunningCopy first = StartFirstCopy(path, folder);
    ShowWindow(first.main, SW_MINIMIZE);
    REQUIRE(test::WaitUntil([&] { return IsIconic(first.main) != 0; }, 5000));

    bool showedWindow = true;
    CHECK(RunLaterCopy(renamed, folder, &showedWindow) == 0u);
    CHECK(!showedWindow);
    // The later copy has ended; what it asked of the running copy is handled
    // there within milliseconds, so a restore would show by now.
    test::PumpFor(300);
    CHECK(IsIconic(first.main));
}

TEST_CASE("of program copies started together exactly one keeps running")
{
    const int rounds = 3, copies = 8;
    const test::ScratchFolder scratch("programrace");
    const std::string& folder = scratch.Path();
    std::string path = test::CopyProgramTo(folder);
    REQUIRE(!path.empty());
    int roundsWithMoreThanOne = 0;
    for (int round = 0; round < rounds; ++round) {
        CAPTURE(round);
        guardtest::RaceOutcome outcome = guardtest::RunRace(path, "", folder, copies, 60000);
        REQUIRE(outcome.started == copies);
        CHECK(outcome.running == 1);
        CHECK(outcome.endedWithZero == copies - 1);
        roundsWithMoreThanOne += outcome.running > 1 ? 1 : 0;
    }
    MESSAGE("program race: " << rounds << " rounds x " << copies
                             << " copies, rounds with more than one survivor: " << roundsWithMoreThanOne);
}
