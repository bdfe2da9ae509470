// The search for another copy among real processes and real windows.
#include <doctest/doctest.h>

#include <algorithm>
#include <vector>

#include "app/ProcessWindows.h"
#include "tests/guard/GuardTestSupport.h"

namespace {

std::string OwnFileName() { return SplitProgramPath(ProgramFilePath()).fileName; }

// A probe copy under fileName, in a folder of its own, that runs windowless
// (or with windows) for a while; ended before its folder goes.
struct Probe {
    test::ScratchFolder folder;
    test::Process process;
    DWORD Id() const { return process.Id(); }
};

Probe StartProbeAs(const std::string& fileName, const std::string& arguments)
{
    Probe probe{test::ScratchFolder("search"), {}};
    std::string path = guardtest::CopyProbeTo(probe.folder.Path(), fileName);
    REQUIRE(!path.empty());
    REQUIRE(probe.process.Start(path, arguments, probe.folder.Path()));
    return probe;
}

bool g_markerDispatched = false;

LRESULT CALLBACK MarkerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP + 1)
        g_markerDispatched = true;
    return DefWindowProcA(window, message, wParam, lParam);
}

// Ticks at which the beat timer's messages were dispatched.
std::vector<DWORD> g_beats;

LRESULT CALLBACK BeatProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER)
        g_beats.push_back(GetTickCount());
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow(const char* className, const char* title, bool visible, WNDPROC procedure = MarkerProc)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, className, title, WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    if (visible)
        ShowWindow(window, SW_SHOWNA);
    return window;
}

} // namespace

TEST_CASE("a process is found by its file name as the comparison rules say")
{
    // 華 (C8 41): a two-byte character whose trail byte looks like 'A'.
    const std::string name = "Gd\xC8\x41Probe.exe";
    Probe probe = StartProbeAs(name, "noguard wait=30000");
    REQUIRE(test::WaitUntil([&] { return FindProcessByExeName(name, true) != 0; }, 10000));

    struct Case {
        const char* wanted;
        std::optional<bool> caseSensitive;
        bool found;
    };
    const Case cases[] = {
        {"Gd\xC8\x41Probe.exe", std::nullopt, true}, {"Gd\xC8\x41Probe.exe", true, true},
        {"gD\xC8\x41pROBE.EXE", std::nullopt, true}, {"gD\xC8\x41pROBE.EXE", false, true},
        {"gD\xC8\x41pROBE.EXE", true, false},        {"Gd\xC8\x61Probe.exe", std::nullopt, false},
        {"GdProbe.exe", std::nullopt, false},        {"Gd\xC8\x41Probe", std::nullopt, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.wanted);
        DWORD found = FindProcessByExeName(c.wanted, c.caseSensitive);
        CHECK(found == (c.found ? probe.Id() : 0u));
    }
}

TEST_CASE("the caller's own process is never the one found")
{
    CHECK(FindProcessByExeName(OwnFileName(), std::nullopt) == 0u);
    Probe other = StartProbeAs(OwnFileName(), "noguard wait=30000");
    REQUIRE(test::WaitUntil([&] { return FindProcessByExeName(OwnFileName(), std::nullopt) != 0; }, 10000));
    CHECK(FindProcessByExeName(OwnFileName(), std::nullopt) == other.Id());
}

TEST_CASE("a process without a visible window is given up after the time limit")
{
    Probe probe = StartProbeAs("GdWindowless.exe", "noguard wait=30000");
    REQUIRE(test::WaitUntil([&] { return FindProcessByExeName("GdWindowless.exe", true) != 0; }, 10000));
    // How soon the search stops once the limit has passed, told by steps rather
    // than by the clock, which a loaded machine stretches: a timer beats while
    // the search dispatches messages. The search starts its clock before the
    // first beat, so a beat a whole limit after the first one comes after the
    // limit, and the search returns at its next look at the clock without
    // dispatching anything more: at most one such beat.
    HWND beat = MakeWindow("GuardBeatClass", "beat", false, BeatProc);
    for (int32_t limit : {100, 400}) {
        CAPTURE(limit);
        g_beats.clear();
        SetTimer(beat, 1, USER_TIMER_MINIMUM, nullptr);
        DWORD start = GetTickCount();
        CHECK(FindVisibleWindowOfProcess(probe.Id(), limit) == nullptr);
        DWORD elapsed = GetTickCount() - start;
        KillTimer(beat, 1);
        CHECK(elapsed >= static_cast<DWORD>(limit) - 16); // tick granularity
        CAPTURE(g_beats.size());
        CHECK(std::count_if(g_beats.begin(), g_beats.end(), [&](DWORD tick) {
                  return tick - g_beats.front() >= static_cast<DWORD>(limit);
              }) <= 1);
    }
    DestroyWindow(beat);
    CHECK(FindWindowByExeName("GdWindowless.exe") == nullptr);
    CHECK(FindWindowByExeName("GdNoSuchProgram.exe") == NoProcessWithExeName());
}

TEST_CASE("title and class filters pick among a process's visible windows")
{
    HWND alpha = MakeWindow("GuardAlphaClass", "first window", true);
    HWND beta = MakeWindow("GuardBetaClass", "second window", true);
    HWND hidden = MakeWindow("GuardHiddenClass", "hidden window", false);
    const DWORD self = GetCurrentProcessId();
    const std::string second = "second", first = "first", alphaClass = "Alpha", betaClass = "BetaClass",
                      hiddenClass = "Hidden", empty;

    CHECK(FindVisibleWindowOfProcess(self, 2000, &second, nullptr) == beta);
    CHECK(FindVisibleWindowOfProcess(self, 2000, nullptr, &alphaClass) == alpha);
    CHECK(FindVisibleWindowOfProcess(self, 2000, &first, &alphaClass) == alpha);
    CHECK(FindVisibleWindowOfProcess(self, 2000, &empty, &betaClass) == beta);
    CHECK(FindVisibleWindowOfProcess(self, 150, &first, &betaClass) == nullptr);
    CHECK(FindVisibleWindowOfProcess(self, 150, nullptr, &hiddenClass) == nullptr);
    HWND any = FindVisibleWindowOfProcess(self, 2000);
    CHECK((any == alpha || any == beta));

    DestroyWindow(alpha);
    DestroyWindow(beta);
    DestroyWindow(hidden);
}

TEST_CASE("the search dispatches waiting messages and leaves WM_QUIT queued")
{
    Probe probe = StartProbeAs("GdQuiet.exe", "noguard wait=30000");
    HWND window = MakeWindow("GuardMarkerClass", "marker", false);
    g_markerDispatched = false;
    PostMessageA(window, WM_APP + 1, 0, 0);
    PostQuitMessage(7);

    CHECK(FindVisibleWindowOfProcess(probe.Id(), 150) == nullptr);
    CHECK(g_markerDispatched);
    MSG msg;
    REQUIRE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    CHECK(msg.wParam == 7u);
    DestroyWindow(window);
}

TEST_CASE("the window brought forward is the owner of an owned popup found first")
{
    Probe probe = StartProbeAs("GdShadowed.exe", "noguard mainwindow shadow wait=30000");
    HWND main = test::WaitForTopWindow(probe.Id(), "GuardProbeMain", 10000);
    REQUIRE(main != nullptr);
    REQUIRE(test::WaitForTopWindow(probe.Id(), "GuardProbeShadow", 10000) != nullptr);
    // The popup stands above its owner, so a plain search meets it first once
    // the stacking has settled (under load it can lag the showing).
    REQUIRE(test::WaitUntil(
        [&] { return test::ClassName(FindVisibleWindowOfProcess(probe.Id(), 1000)) == "GuardProbeShadow"; },
        10000));
    CHECK(FindWindowByExeName("gdshadowed.EXE") == main);
}

TEST_CASE("with a class name every process of the file name is looked through for a window of that class")
{
    // Both run GdTwin.exe; only the one listed second has a window of the class.
    Probe windowless = StartProbeAs("GdTwin.exe", "noguard wait=30000");
    REQUIRE(test::WaitUntil([&] { return FindProcessByExeName("GdTwin.exe", true) != 0; }, 10000));
    Probe windowed = StartProbeAs("GdTwin.exe", "noguard mainwindow shadow wait=30000");
    HWND main = test::WaitForTopWindow(windowed.Id(), "GuardProbeMain", 10000);
    REQUIRE(main != nullptr);
    REQUIRE(test::WaitForTopWindow(windowed.Id(), "GuardProbeShadow", 10000) != nullptr);

    CHECK(FindWindowByExeName("gdtwin.EXE", "GuardProbeMain") == main);
    // Only the class's name itself matches, not a part of it.
    CHECK(FindWindowByExeName("GdTwin.exe", "GuardProbe") == nullptr);
    CHECK(FindWindowByExeName("GdTwin.exe", "GuardNoSuchClass") == nullptr);
    CHECK(FindWindowByExeName("GdNoSuchProgram.exe", "GuardProbeMain") == NoProcessWithExeName());
}
