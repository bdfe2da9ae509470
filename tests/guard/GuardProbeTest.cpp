// The guard as its callers see it: which copy keeps running, the name it forms,
// the notice box, and the orderly end of a later copy.
#include <doctest/doctest.h>

#include <vector>

#include "app/ProcessWindows.h"
#include "tests/guard/GuardTestSupport.h"

namespace {

using guardtest::ReadFile;

// The processes started from a copy are declared after it, so that they have
// ended before its folder goes.
struct ProbeCopy {
    test::ScratchFolder folder;
    // Filled after the folder exists, because the copy's destination comes from the folder's
    // Path().
    std::string path;
};

// Each call gets its own scratch folder, so the name formed from the copy's path differs between
// copies. REQUIRE ends the test case if copying returned an empty path.
ProbeCopy MakeProbeCopy(const char* hint, const std::string& fileName = "GuardProbe.exe")
{
    ProbeCopy copy{test::ScratchFolder(hint), {}};
    copy.path = guardtest::CopyProbeTo(copy.folder.Path(), fileName);
    REQUIRE(!copy.path.empty());
    return copy;
}

test::Process Start(const ProbeCopy& copy, const std::string& arguments)
{
    test::Process process;
    // The copy's own folder is the working directory. A process that fails to start stops the test
    // case.
    REQUIRE(process.Start(copy.path, arguments, copy.folder.Path()));
    return process;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// "#32770" is the dialog class that a message box's window has.
HWND WaitForNoticeBox(DWORD processId) { return test::WaitForTopWindow(processId, L"#32770", 10000); }

// Written out: the point is that the box shows exactly these.
const char kDefaultNotice[] = "对不起,该进程已打开!";
const char kNoticeTitle[] = "友情提醒:";

} // namespace

TEST_CASE("an empty or missing event name is formed from the program's path and written back")
{
    ProbeCopy a = MakeProbeCopy("namea");
    ProbeCopy b = MakeProbeCopy("nameb");
    // Formed here from the same paths the probes run from, so the names they print can be compared
    // exactly.
    const std::string nameA = test::Utf8(EventNameFromProgramPath(test::Wide(a.path)));
    const std::string nameB = test::Utf8(EventNameFromProgramPath(test::Wide(b.path)));
    // Kernel object names use the backslash to mark a namespace, so the formed name must carry
    // none.
    REQUIRE(nameA.find('\\') == std::string::npos);

    // The empty event= asks the guard to form the name and write it back. wait=60000 keeps this
    // first copy alive while later copies start.
    test::Process first = Start(a, "out=" + a.folder.Path() + "\\first.txt event= wait=60000");
    REQUIRE(test::WaitUntil([&] { return Contains(ReadFile(a.folder.Path() + "\\first.txt"), "returned"); },
                            10000));
    CHECK(ReadFile(a.folder.Path() + "\\first.txt") == "returned event=" + nameA + "\n");

    // doctest reruns the whole test case for each subcase, so each subcase gets a fresh first
    // copy.
    SUBCASE("a later copy of the same file ends through the exit routine")
    {
        test::Process second = Start(a, "out=" + a.folder.Path() + "\\second.txt event=");
        // An exit code of 0 together with an exit line shows the later copy ended through the exit
        // routine.
        CHECK(second.Wait(10000) == 0u);
        CHECK(ReadFile(a.folder.Path() + "\\second.txt") == "exit event=" + nameA + " text=<none>\n");
        // Not given at all: the same formed name, nothing to write back to.
        test::Process third = Start(a, "out=" + a.folder.Path() + "\\third.txt");
        CHECK(third.Wait(10000) == 0u);
        CHECK(ReadFile(a.folder.Path() + "\\third.txt") == "exit event=<none> text=<none>\n");
        CHECK(first.Running());
    }
    SUBCASE("a copy in another folder is a first copy of its own")
    {
        test::Process other = Start(b, "out=" + b.folder.Path() + "\\first.txt event= wait=60000");
        REQUIRE(test::WaitUntil(
            [&] { return Contains(ReadFile(b.folder.Path() + "\\first.txt"), "returned"); }, 10000));
        CHECK(ReadFile(b.folder.Path() + "\\first.txt") == "returned event=" + nameB + "\n");
        CHECK(other.Running());
    }
}

TEST_CASE("the notice box of a later copy")
{
    ProbeCopy copy = MakeProbeCopy("notice");
    const std::string firstOut = copy.folder.Path() + "\\first.txt";
    // A fixed name shared by every copy in this test. wait=120000 keeps the first copy up through
    // all the cases.
    test::Process first = Start(copy, "out=" + firstOut + " event=GuardNotice wait=120000");
    REQUIRE(test::WaitUntil([&] { return Contains(ReadFile(firstOut), "returned"); }, 10000));

    struct Case {
        const char* arguments;
        const char* shownText;
        const char* textAfter;
        bool systemModal;
    };
    // Without text the default notice shows and nothing is written back; an empty text= shows and
    // keeps an empty text. Only the 0x1000 case expects a topmost, system-modal box.
    const Case cases[] = {
        {"notice=1", kDefaultNotice, "<none>", false},
        {"notice=1 text=", "", "", false},
        {"notice=1 text=Busy style=0x1000", "Busy", "Busy", true},
        {"notice=1 text=Busy style=0x30", "Busy", "Busy", false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.arguments);
        const std::string out = copy.folder.Path() + "\\notice.txt";
        // The probe appends to its out file, so the previous case's line is removed before the
        // next copy starts.
        DeleteFileW(test::Wide(out).c_str());
        test::Process second =
            Start(copy, std::string("out=") + out + " event=GuardNotice mainwindow " + c.arguments);
        HWND box = WaitForNoticeBox(second.Id());
        REQUIRE(box != nullptr);
        CHECK(test::WindowText(box) == kNoticeTitle);
        CHECK(test::WindowText(GetDlgItem(box, 0xFFFF)) == c.shownText);
        HWND main = test::FindTopWindow(second.Id(), L"GuardProbeMain", false);
        REQUIRE(main != nullptr);
        CHECK(!IsWindowVisible(main));
        if (c.systemModal) {
            CHECK((GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
        } else {
            // Task-modal: the thread's other windows are disabled while it is up.
            CHECK(!IsWindowEnabled(main));
        }
        // The copy waits for the user.
        CHECK(second.Wait(300) == STILL_ACTIVE);
        // WM_COMMAND with IDOK closes the box as its OK button would, so the copy can go on to
        // end.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        CHECK(second.Wait(10000) == 0u);
        CHECK(ReadFile(out) == std::string("exit event=GuardNotice text=") + c.textAfter + "\n");
    }

    // Without notice=1 no box blocks the copy, so it ends by itself with exit code 0.
    SUBCASE("no box unless asked for")
    {
        for (const char* arguments : {"", "notice=0 text=Busy"}) {
            CAPTURE(arguments);
            test::Process second = Start(copy, std::string("event=GuardNotice ") + arguments);
            CHECK(second.Wait(10000) == 0u);
        }
    }
}

TEST_CASE("of probes reaching the guard at the same instant exactly one keeps running")
{
    const int rounds = 10, copies = 8;
    ProbeCopy copy = MakeProbeCopy("race");
    int roundsWithMoreThanOne = 0;
    for (int round = 0; round < rounds; ++round) {
        CAPTURE(round);
        const std::string tag = std::to_string(round);
        // A manual-reset event stays set after SetEvent, which releases every waiting copy at
        // once. The tag gives each round its own gate and event name, so no copy left from an
        // earlier round counts as the first.
        KernelHandle gate(CreateEventA(nullptr, TRUE, FALSE, ("GuardGate" + tag).c_str()));
        REQUIRE(gate);
        std::vector<test::Process> started(copies);
        std::vector<std::string> readyFiles;
        for (int i = 0; i < copies; ++i) {
            readyFiles.push_back(copy.folder.Path() + "\\ready" + tag + "_" + std::to_string(i) + ".txt");
            REQUIRE(started[i].Start(copy.path,
                                     "gate=GuardGate" + tag + " out=" + readyFiles.back() +
                                         " event=GuardRace" + tag + " wait=60000",
                                     copy.folder.Path()));
        }
        // Everyone waits at the gate before it opens.
        REQUIRE(test::WaitUntil(
            [&] {
                for (const std::string& file : readyFiles)
                    if (!Contains(ReadFile(file), "ready"))
                        return false;
                return true;
            },
            30000));
        // Opened only after all eight have written ready, so all of them reach the guard together.
        SetEvent(gate.get());

        auto countRunning = [&] {
            int running = 0;
            for (test::Process& p : started)
                running += p.Running() ? 1 : 0;
            return running;
        };
        // The result is ignored; the exit codes counted below decide the round.
        test::WaitUntil([&] { return countRunning() <= 1; }, 20000);
        // A moment more, so a late second survivor would still be counted: the
        // copies decide within milliseconds of one another once the gate opens.
        test::PumpFor(500);
        int running = 0, endedWithZero = 0;
        for (test::Process& p : started) {
            DWORD code = p.Wait(0);
            running += code == STILL_ACTIVE ? 1 : 0;
            endedWithZero += code == 0 ? 1 : 0;
        }
        // Exactly one copy keeps running, and the other seven (copies - 1) end cleanly with 0.
        CHECK(running == 1);
        CHECK(endedWithZero == copies - 1);
        // The tally goes into the MESSAGE below, so how often a round had extra survivors shows
        // even when the CHECKs fail.
        roundsWithMoreThanOne += running > 1 ? 1 : 0;
    }
    MESSAGE("probe race: " << rounds << " rounds x " << copies
                           << " copies, rounds with more than one survivor: " << roundsWithMoreThanOne);
}
