/*
 * Provides helpers for the guard tests: copying the built probe, looking for a visible window, and
 * starting a group of processes at once. StartTogether creates every process suspended and resumes
 * them only after all exist. RunRace uses it, polls exit codes until at most one copy is left,
 * waits half a second more, then counts survivors and zero exits. Each GroupMember owns its
 * process and thread handles and terminates a still-running process when destroyed, so a failed
 * check leaves no copy behind.
 */
#include "tests/guard/GuardTestSupport.h"

#include <vector>

namespace guardtest {

std::string CopyProbeTo(const std::string& folder, const std::string& fileName)
{
    // The built probe is named guard_probe.exe; the copy takes fileName, which is the name the
    // guard sees.
    return test::CopyFromBin("guard_probe.exe", folder, fileName);
}

bool HasVisibleWindow(unsigned long processId)
{
    return test::FindTopWindow(processId, nullptr, true) != nullptr;
}

GroupMember::~GroupMember()
{
    // Wait(0) also answers STILL_ACTIVE when there is no handle, so the handle is tested again
    // before terminating.
    if (Wait(0) == STILL_ACTIVE && process) {
        TerminateProcess(process.get(), 1);
        // Gives the terminated process up to 5 s to finish ending before its handles close.
        WaitForSingleObject(process.get(), 5000);
    }
}

DWORD GroupMember::Wait(DWORD ms) const
{
    if (!process || WaitForSingleObject(process.get(), ms) != WAIT_OBJECT_0)
        return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process.get(), &code);
    return code;
}

std::vector<GroupMember> StartTogether(const std::string& exePath, const std::string& arguments,
                                       const std::string& folder, int count)
{
    std::vector<GroupMember> group;
    // The executable path is quoted so that a folder with spaces stays one argument.
    std::string commandLine = "\"" + exePath + "\" " + arguments;
    for (int i = 0; i < count; ++i) {
        // CreateProcessA may write into the command line, so each call gets its own writable,
        // NUL-terminated copy.
        std::vector<char> buffer(commandLine.begin(), commandLine.end());
        buffer.push_back('\0');
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info = {};
        if (!CreateProcessA(exePath.c_str(), buffer.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                            nullptr, folder.c_str(), &startup, &info))
            break;
        GroupMember member;
        member.process.reset(info.hProcess);
        member.thread.reset(info.hThread);
        group.push_back(std::move(member));
    }
    // Resuming only after every process exists keeps the start times as close together as
    // possible.
    for (GroupMember& member : group)
        ResumeThread(member.thread.get());
    return group;
}

RaceOutcome RunRace(const std::string& exePath, const std::string& arguments, const std::string& folder,
                    int copies, DWORD waitMs)
{
    std::vector<GroupMember> group = StartTogether(exePath, arguments, folder, copies);
    RaceOutcome outcome;
    outcome.started = static_cast<int>(group.size());
    auto countRunning = [&] {
        int running = 0;
        for (const GroupMember& member : group)
            running += member.Wait(0) == STILL_ACTIVE ? 1 : 0;
        return running;
    };
    test::WaitUntil([&] { return countRunning() <= 1; }, waitMs);
    // A moment more, so a late second survivor would still be counted: the
    // copies decide within milliseconds of one another once they run.
    test::PumpFor(500);
    for (const GroupMember& member : group) {
        DWORD code = member.Wait(0);
        outcome.running += code == STILL_ACTIVE ? 1 : 0;
        outcome.endedWithZero += code == 0 ? 1 : 0;
    }
    return outcome;
}

} // namespace guardtest
