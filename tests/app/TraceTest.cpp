// Failures the user is not told about leave a line for whoever debugs the
// program: the real program and the failing-start probe run under this test
// as their debugger, which reads what they write with OutputDebugStringA.
#include <doctest/doctest.h>

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "appearance/WindowShadow.h"
#include "tests/support/TestSupport.h"

namespace {

// A process started with this test as its debugger. A thread of its own
// starts it and answers every debug event (a debugger's events go to the
// thread that started the process), passing exceptions on to the process as
// if no debugger were there, and keeps the debug strings. The process is
// ended, if it still runs, when this goes.
class DebuggedProcess final {
public:
    DebuggedProcess(const std::string& exe, const std::string& folder) : exe_(exe), folder_(folder)
    {
        started_.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        thread_.reset(CreateThread(nullptr, 0, &DebuggedProcess::Run, this, 0, nullptr));
        if (thread_)
            WaitForSingleObject(started_.get(), 30000);
    }
    ~DebuggedProcess()
    {
        if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT)
            TerminateProcess(process_.get(), 1);
        if (thread_)
            WaitForSingleObject(thread_.get(), 30000);
    }
    DebuggedProcess(const DebuggedProcess&) = delete;
    DebuggedProcess& operator=(const DebuggedProcess&) = delete;

    bool Started() const { return id_ != 0; }
    DWORD Id() const { return id_; }
    // Waits up to ms for the end; the exit code, or STILL_ACTIVE.
    DWORD Wait(DWORD ms) const
    {
        DWORD code = STILL_ACTIVE;
        if (process_ && WaitForSingleObject(process_.get(), ms) == WAIT_OBJECT_0)
            GetExitCodeProcess(process_.get(), &code);
        return code;
    }
    // The lines written so far that are the program's own.
    std::vector<std::string> ProgramLines() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> lines;
        for (const std::string& text : strings_)
            if (text.compare(0, 10, "Tamvoril: ") == 0)
                lines.push_back(text);
        return lines;
    }

private:
    static DWORD WINAPI Run(LPVOID parameter)
    {
        static_cast<DebuggedProcess*>(parameter)->DebugLoop();
        return 0;
    }

    void DebugLoop()
    {
        std::string commandLine = "\"" + exe_ + "\"";
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info = {};
        const bool created =
            CreateProcessA(exe_.c_str(), &commandLine[0], nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS,
                           nullptr, folder_.c_str(), &startup, &info);
        if (created) {
            CloseHandle(info.hThread);
            process_.reset(info.hProcess);
            id_ = info.dwProcessId;
        }
        SetEvent(started_.get());
        if (!created)
            return;
        for (;;) {
            DEBUG_EVENT event = {};
            if (!WaitForDebugEvent(&event, INFINITE))
                return;
            DWORD answer = DBG_CONTINUE;
            switch (event.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT:
                if (event.u.CreateProcessInfo.hFile)
                    CloseHandle(event.u.CreateProcessInfo.hFile);
                break;
            case LOAD_DLL_DEBUG_EVENT:
                if (event.u.LoadDll.hFile)
                    CloseHandle(event.u.LoadDll.hFile);
                break;
            case EXCEPTION_DEBUG_EVENT:
                // The system's breakpoint as the process starts is the
                // debugger's; everything else is the process's own.
                if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                    answer = DBG_EXCEPTION_NOT_HANDLED;
                break;
            case OUTPUT_DEBUG_STRING_EVENT:
                KeepString(event.u.DebugString);
                break;
            default:
                break;
            }
            ContinueDebugEvent(event.dwProcessId, event.dwThreadId, answer);
            if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT)
                return;
        }
    }

    void KeepString(const OUTPUT_DEBUG_STRING_INFO& info)
    {
        if (info.fUnicode || info.nDebugStringLength == 0)
            return;
        std::string text(info.nDebugStringLength, '\0');
        SIZE_T read = 0;
        if (!ReadProcessMemory(process_.get(), info.lpDebugStringData, &text[0], text.size(), &read))
            return;
        text.resize(read);
        if (!text.empty() && text.back() == '\0')
            text.pop_back();
        std::lock_guard<std::mutex> lock(mutex_);
        strings_.push_back(text);
    }

    std::string exe_, folder_;
    KernelHandle started_, thread_, process_;
    DWORD id_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> strings_;
};

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line;
    return text;
}

bool IsHexDigits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

bool IsDecimalDigits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

TEST_CASE("a command that fails leaves one line for the debugger, and the program goes on")
{
    const struct {
        const char* name;
        int button;
        bool folderInShortcutsPlace;
        const char* line; // the line up to its number
        bool hex;         // the number is an HRESULT
    } cases[] = {
        {"no wizard anywhere", MainWindow::kStartScannerButtonId, false,
         "Tamvoril: scanner wizard not started, error ", false},
        {"a folder in the shortcut's place", MainWindow::kCreateShortcutButtonId, true,
         "Tamvoril: shortcut not saved: Save failed, HRESULT 0x", true},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        const test::ScratchFolder scratch("trace");
        const std::string program = test::CopyProgramTo(scratch.Path());
        REQUIRE_FALSE(program.empty());
        if (c.folderInShortcutsPlace)
            REQUIRE(CreateDirectoryW(test::Wide(scratch.Path() + "\\启动扫描仪.lnk").c_str(), nullptr));
        DebuggedProcess process(program, scratch.Path());
        REQUIRE(process.Started());
        HWND window = test::WaitForTopWindow(process.Id(), MainWindow::kClassName, 30000);
        REQUIRE(window != nullptr);
        // Started and dressed, shadow and all, without a line.
        REQUIRE(test::WaitUntil(
            [&] { return test::FindTopWindow(process.Id(), WindowShadow::kClassName, true) != nullptr; },
            10000));
        CHECK(Joined(process.ProgramLines()).empty());

        // BM_CLICK returns once the command has run.
        SendMessageA(GetDlgItem(window, c.button), BM_CLICK, 0, 0);
        REQUIRE(test::WaitUntil([&] { return !process.ProgramLines().empty(); }, 10000));
        const std::vector<std::string> lines = process.ProgramLines();
        CAPTURE(Joined(lines));
        REQUIRE(lines.size() == 1);
        const std::string& line = lines[0];
        const std::string start = c.line;
        REQUIRE(line.compare(0, start.size(), start) == 0);
        REQUIRE(line.back() == '\n');
        const std::string number = line.substr(start.size(), line.size() - start.size() - 1);
        if (c.hex) {
            CHECK(number.size() == 8);
            CHECK(IsHexDigits(number));
            CHECK(number[0] >= '8'); // a failure code
        } else {
            CHECK(number == "2"); // ERROR_FILE_NOT_FOUND: no wiaacmgr.exe on the search path
        }
        CHECK(IsWindowVisible(window));

        PostMessageA(window, WM_CLOSE, 0, 0);
        CHECK(process.Wait(10000) == 0u);
    }
}

TEST_CASE("a main window that cannot be created leaves a line before the error box")
{
    const test::ScratchFolder scratch("tracefail");
    const std::string& folder = scratch.Path();
    const std::string probe = test::CopyFromBin("failing_start_probe.exe", folder);
    REQUIRE(!probe.empty());
    REQUIRE(!test::CopyFromBin("exit_routines_at_detach.dll", folder).empty());
    DebuggedProcess process(probe, folder);
    REQUIRE(process.Started());
    HWND box = test::WaitForTopWindow(process.Id(), L"#32770", 30000);
    REQUIRE(box != nullptr);

    const std::vector<std::string> lines = process.ProgramLines();
    CAPTURE(Joined(lines));
    REQUIRE(lines.size() == 1);
    const std::string start = "Tamvoril: main window not created, error ";
    REQUIRE(lines[0].compare(0, start.size(), start) == 0);
    REQUIRE(lines[0].back() == '\n');
    CHECK(IsDecimalDigits(lines[0].substr(start.size(), lines[0].size() - start.size() - 1)));

    PostMessageA(box, WM_COMMAND, IDOK, 0);
    CHECK(process.Wait(10000) == 0xFFFFFFFFu);
}
