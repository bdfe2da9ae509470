// Starting copies of the guard probe under chosen names and reading what they wrote.
#pragma once

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace guardtest {

// Copies the built probe into folder as fileName; returns the new path.
std::string CopyProbeTo(const std::string& folder, const std::string& fileName);
using test::ReadFile;
// True while processId has a visible top-level window.
bool HasVisibleWindow(unsigned long processId);
// A process of a group started together; ended if still running when dropped.
struct GroupMember final {
    KernelHandle process;
    KernelHandle thread;
    GroupMember() = default;
    GroupMember(GroupMember&&) = default;
    GroupMember& operator=(GroupMember&&) = default;
    ~GroupMember();
    // Exit code after waiting up to ms, or STILL_ACTIVE.
    DWORD Wait(DWORD ms) const;
};
// Starts count processes suspended, then lets them all go at once, so that
// they reach their first steps as close together as the system allows.
std::vector<GroupMember> StartTogether(const std::string& exePath, const std::string& arguments,
                                       const std::string& folder, int count);

// Starts copies together and waits (up to waitMs) until at most one runs.
struct RaceOutcome {
    int started = 0;
    int running = 0;
    int endedWithZero = 0;
};
RaceOutcome RunRace(const std::string& exePath, const std::string& arguments, const std::string& folder,
                    int copies, DWORD waitMs);

} // namespace guardtest
