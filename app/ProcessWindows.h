// Finding another process by its file name and bringing its window forward.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "app/ProgramPath.h"

// What FindWindowByExeName yields when no other process runs that file name.
inline HWND NoProcessWithExeName() { return reinterpret_cast<HWND>(static_cast<INT_PTR>(-1)); }

// ASCII letters A..Z become a..z; a byte of 0x80 or above starts a two-byte
// character, and both of its bytes are kept as they are.
std::string FoldExeNameCase(const std::string& name);
bool ExeNamesEqual(const std::string& a, const std::string& b, bool caseSensitive);

// folder + "\" + fileName with every backslash turned into "/": a name the
// object namespace accepts, unique per program file.
std::string EventNameFromProgramPath(const std::string& path);

// True once limitMs have passed since start. The difference is unsigned, so
// a tick counter that wraps between start and now cannot prolong the wait.
bool TimeLimitReached(DWORD start, DWORD now, DWORD limitMs);
// timeLimitMs not given, or -1: 31,536,000 ms (8 h 45 min 36 s).
DWORD EffectiveTimeLimit(std::optional<int32_t> timeLimitMs);

// Id of the first listed process other than the caller that runs exeName
// (no path), or 0. Not case-sensitive unless caseSensitive says so.
DWORD FindProcessByExeName(const std::string& exeName, std::optional<bool> caseSensitive);

// First visible top-level window of processId whose title contains titleText
// and whose class name contains classText (each filter applies when given and
// not empty; both must hold). Dispatches this thread's waiting messages,
// except WM_QUIT, between windows; 0 when the time limit passes first.
HWND FindVisibleWindowOfProcess(DWORD processId, std::optional<int32_t> timeLimitMs,
                                const std::string* titleText = nullptr,
                                const std::string* classText = nullptr);

// The window of another process running exeName that should come forward:
// the root owner of its first visible window. NoProcessWithExeName() when no
// such process runs, 0 when none of its windows shows within 100 ms.
HWND FindWindowByExeName(const std::string& exeName);

// Restores, activates and raises window; topmost or not as makeTopmost says.
void BringWindowToFront(HWND window, std::optional<bool> makeTopmost);
