// Finding another process by its file name and bringing its window forward.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "common/WideText.h"

// What FindWindowByExeName yields when no other process runs that file name.
inline HWND NoProcessWithExeName() { return reinterpret_cast<HWND>(static_cast<INT_PTR>(-1)); }

// Not case-sensitive: equal once both are upper-cased by the system's table
// of every Unicode letter, as the file system compares names.
bool ExeNamesEqual(const WideString& a, const WideString& b, bool caseSensitive);

// The path up to its last backslash, a backslash, the file name, with every
// backslash turned into "/" (so "/" + path for a bare file name): a name the
// object namespace accepts, unique per program file.
WideString EventNameFromProgramPath(const WideString& path);

// True once limitMs have passed since start. The difference is unsigned, so
// a tick counter that wraps between start and now cannot prolong the wait.
bool TimeLimitReached(DWORD start, DWORD now, DWORD limitMs);
// timeLimitMs not given, or -1: 31,536,000 ms (8 h 45 min 36 s).
DWORD EffectiveTimeLimit(std::optional<int32_t> timeLimitMs);

// Ids of every process other than the caller that runs exeName (no path), in
// the order the system lists them. Not case-sensitive unless caseSensitive says so.
std::vector<DWORD> FindProcessesByExeName(const WideString& exeName, std::optional<bool> caseSensitive);
// The first of them, or 0.
DWORD FindProcessByExeName(const WideString& exeName, std::optional<bool> caseSensitive);

// First visible top-level window of processId whose title contains titleText
// and whose class name contains classText (each filter applies when given and
// not empty; both must hold). Dispatches this thread's waiting messages,
// except WM_QUIT, between windows; 0 when the time limit passes first.
HWND FindVisibleWindowOfProcess(DWORD processId, std::optional<int32_t> timeLimitMs,
                                const WideString* titleText = nullptr, const WideString* classText = nullptr);

// The window of another process running exeName that should come forward.
// Without className: the root owner of the first such process's first visible
// window. With it: a visible top-level window of exactly that class belonging
// to any process running exeName. NoProcessWithExeName() when no process runs
// exeName, 0 when no window is found within 100 ms.
HWND FindWindowByExeName(const WideString& exeName, const wchar_t* className = nullptr);

// Restores, activates and raises window; topmost or not as makeTopmost says.
void BringWindowToFront(HWND window, std::optional<bool> makeTopmost);
