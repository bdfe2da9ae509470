// The search for another copy among real processes and real windows.
#include <doctest/doctest.h>

#include <algorithm>
#include <vector>

#include "app/ProcessWindows.h"
#include "app/ProgramPath.h"
#include "tests/guard/GuardTestSupport.h"

namespace {

WideString OwnFileName() { return SplitProgramPath(ProgramFilePath()).fileName; }

// A probe copy under fileName, in a folder of its own, that runs windowless
// (or with windows) for a while; ended before its folder goes.
struct Probe {
    test::ScratchFolder folder;
    test::Process process;
    DWORD Id() const { return process.Id(); }
};

Probe StartProbeAs(const WideString& fileName, const std::string& arguments)
{
    Probe probe{test::ScratchFolder("search"), {}};
    std::string path = guardtest::CopyProbeTo(probe.folder.Path(), test::Utf8(fileName));
    REQUIRE(!path.empty());
    REQUIRE(probe.process.Start(path, arguments, probe.folder.Path()));
    return probe;
}

bool g_markerDispatched = false;

LRESULT CALLBACK MarkerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP + 1)
        g_markerDispatched = true;
    return DefWindowProcW(window, message, wParam, lParam);
}

// Ticks at which the beat timer's messages were dispatched.
std::vector<DWORD> g_beats;

LRESULT CALLBACK BeatProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER)
        g_beats.push_back(GetTickCount());
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeWindow(const wchar_t* className, const wchar_t* title, bool visible, WNDPROC procedure = MarkerProc)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, className, title, WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    if (visible)
        ShowWindow(window, SW_SHOWNA);
    return window;
}

} // namespace

TEST_CASE("a process is found by its file name as the comparison rules say")
{
    // A name no ANSI code page holds whole: Cyrillic, Chinese and a character
    // beyond the BMP.
    const WideString name = L"GdПроба華\U00020000.exe";
    Probe probe = StartProbeAs(name, "noguard wait=30000");
    REQUIRE(test::WaitUntil([&] { return FindProcessByExeName(name, true) != 0; }, 10000));

    struct Case {
        const wchar_t* wanted;
        std::optional<bool> caseSensitive;
        bool found;
    };
    const Case cases[] = {
        {L"GdПроба華\U00020000.exe", std::nullopt, true}, {L"GdПроба華\U00020000.exe", true, true},
        {L"gDпРОБА華\U00020000.EXE", std::nullopt, true}, {L"gDпРОБА華\U00020000.EXE", false, true},
        {L"gDпРОБА華\U00020000.EXE", true, false},        {L"GdПроба萢\U00020000.exe", std::nullopt, false},
        {L"GdПроба華.exe", std::nullopt, false},          {L"GdПроба華\U00020000", std::nullopt, false},
    };
    for (const Case& c : cases) {
        CAPTURE(test::Utf8(c.wanted));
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
    Probe probe = StartProbeAs(L"GdWindowless.exe", "noguard wait=30000");
    REQUIRE(test::WaitUntil([&] { return FindProcessByExeName(L"GdWindowless.exe", true) != 0; }, 10000));
    // How soon the search stops once the limit has passed, told by steps rather
    // than by the clock, which a loaded machine stretches: a timer beats while
    // the search dispatches messages. The search starts its clock before the
    // first beat, so a beat a whole limit after the first one comes after the
    // limit, and the search returns at its next look at the clock without
    // dispatching anything more: at most one such beat.
    HWND beat = MakeWindow(L"GuardBeatClass", L"beat", false, BeatProc);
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
    CHECK(FindWindowByExeName(L"GdWindowless.exe") == nullptr);
    CHECK(FindWindowByExeName(L"GdNoSuchProgram.exe") == NoProcessWithExeName());
}

TEST_CASE("title and class filters pick among a process's visible windows")
{
    HWND alpha = MakeWindow(L"GuardAlphaClass", L"first window", true);
    HWND beta = MakeWindow(L"GuardBetaClass", L"second window", true);
    HWND hidden = MakeWindow(L"GuardHiddenClass", L"hidden window", false);
    const DWORD self = GetCurrentProcessId();
    const WideString second = L"second", first = L"first", alphaClass = L"Alpha", betaClass = L"BetaClass",
                     hiddenClass = L"Hidden", empty;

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
    Probe probe = StartProbeAs(L"GdQuiet.exe", "noguard wait=30000");
    HWND window = MakeWindow(L"GuardMarkerClass", L"marker", false);
    g_markerDispatched = false;
    PostMessageW(window, WM_APP + 1, 0, 0);
    PostQuitMessage(7);

    CHECK(FindVisibleWindowOfProcess(probe.Id(), 150) == nullptr);
    CHECK(g_markerDispatched);
    MSG msg;
    REQUIRE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    CHECK(msg.wParam == 7u);
    DestroyWindow(window);
}

TEST_CASE("the window brought forward is the owner of an owned popup found first")
{
    Probe probe = StartProbeAs(L"GdShadowed.exe", "noguard mainwindow shadow wait=30000");
    HWND main = test::WaitForTopWindow(probe.Id(), L"GuardProbeMain", 10000);
    REQUIRE(main != nullptr);
    REQUIRE(test::WaitForTopWindow(probe.Id(), L"GuardProbeShadow", 10000) != nullptr);
    // The popup stands above its owner, so a plain search meets it first once
    // the stacking has settled (under load it can lag the showing).
    REQUIRE(test::WaitUntil(
        [&] { return test::ClassName(FindVisibleWindowOfProcess(probe.Id(), 1000)) == "GuardProbeShadow"; },
        10000));
    CHECK(FindWindowByExeName(L"gdshadowed.EXE") == main);
}

TEST_CASE("with a class name every process of the file name is looked through for a window of that class")
{
    // Both run GdTwin.exe; only the one listed second has a window of the class.
    Probe windowless = StartProbeAs(L"GdTwin.exe", "noguard wait=30000");
    REQUIRE(test::WaitUntil([&] { return FindProcessByExeName(L"GdTwin.exe", true) != 0; }, 10000));
    Probe windowed = StartProbeAs(L"GdTwin.exe", "noguard mainwindow shadow wait=30000");
    HWND main = test::WaitForTopWindow(windowed.Id(), L"GuardProbeMain", 10000);
    REQUIRE(main != nullptr);
    REQUIRE(test::WaitForTopWindow(windowed.Id(), L"GuardProbeShadow", 10000) != nullptr);

    CHECK(FindWindowByExeName(L"gdtwin.EXE", L"GuardProbeMain") == main);
    // Only the class's name itself matches, not a part of it.
    CHECK(FindWindowByExeName(L"GdTwin.exe", L"GuardProbe") == nullptr);
    CHECK(FindWindowByExeName(L"GdTwin.exe", L"GuardNoSuchClass") == nullptr);
    CHECK(FindWindowByExeName(L"GdNoSuchProgram.exe", L"GuardProbeMain") == NoProcessWithExeName());
}
