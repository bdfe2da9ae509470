// Copies of the real program: a later one shows nothing, ends with 0 and
// brings the running copy's main window to the front.
#include <doctest/doctest.h>

#include "app/MainWindow.h"
#include "appearance/WindowShadow.h"
#include "tests/guard/GuardTestSupport.h"

namespace {

// The program copied into a scratch folder of its own and started there: the
// running copy, dressed, that later copies find.
struct RunningCopy {
    explicit RunningCopy(const char* scratchName)
        : scratch(scratchName), path(test::CopyProgramTo(scratch.Path()))
    {
        REQUIRE(!path.empty());
        REQUIRE(process.Start(path, "", Folder()));
        main = test::WaitForTopWindow(process.Id(), MainWindow::kClassName, 20000);
        REQUIRE(main != nullptr);
        // Dressed: its shadow, the last step of start-up, shows.
        test::WaitUntil(
            [&] { return test::FindTopWindow(process.Id(), WindowShadow::kClassName, true) != nullptr; },
            10000);
    }

    const std::string& Folder() const { return scratch.Path(); }

    bool RestoredInFront() const { return !IsIconic(main) && GetForegroundWindow() == main; }

    void Minimise() const
    {
        ShowWindow(main, SW_MINIMIZE);
        REQUIRE(test::WaitUntil([&] { return IsIconic(main) != 0; }, 5000));
    }

    // Starts a later copy from laterPath in the running copy's folder and
    // waits for its end, watching that it never shows a window.
    DWORD RunLater(const std::string& laterPath, bool* showedWindow) const
    {
        test::Process later;
        REQUIRE(later.Start(laterPath, "", Folder()));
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

    test::ScratchFolder scratch;
    std::string path;
    // After the folder: the copy is ended before its folder goes.
    test::Process process;
    HWND main = nullptr;
};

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
    const RunningCopy first("program");
    first.Minimise();

    bool showedWindow = true;
    CHECK(first.RunLater(first.path, &showedWindow) == 0u);
    CHECK(!showedWindow);
    CHECK(test::WaitUntil([&] { return first.RestoredInFront(); }, 5000));
    CHECK(first.process.Running());
}

TEST_CASE("a later copy brings the main window forward, not its shadow")
{
    const RunningCopy first("shadowed");
    // The shadow stands above the main window in the order the search walks.
    REQUIRE(test::FindTopWindow(first.process.Id(), WindowShadow::kClassName, true) != nullptr);
    HWND holder = MakeForegroundWindow();
    REQUIRE(GetForegroundWindow() == holder);

    bool showedWindow = true;
    CHECK(first.RunLater(first.path, &showedWindow) == 0u);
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

    const RunningCopy first("ours");
    first.Minimise();

    bool showedWindow = true;
    CHECK(first.RunLater(first.path, &showedWindow) == 0u);
    CHECK(!showedWindow);
    CHECK(test::WaitUntil([&] { return first.RestoredInFront(); }, 5000));
    CHECK(IsIconic(strangerWindow));
    CHECK(stranger.Running());
}

TEST_CASE("a copy under another file name is stopped, and nothing is brought forward")
{
    const RunningCopy first("renamed");
    std::string renamed = test::CopyProgramTo(first.Folder(), "Renamed.exe");
    REQUIRE(!renamed.empty());
    first.Minimise();

    bool showedWindow = true;
    CHECK(first.RunLater(renamed, &showedWindow) == 0u);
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
