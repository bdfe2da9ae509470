#include "app/ProcessWindows.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cwchar>
#include <vector>

#include "app/MessageLoop.h"
#include "common/Owner.h"

namespace {

bool Contains(const WideString& text, const WideString* part)
{
    return !part || part->empty() || text.find(*part) != WideString::npos;
}

WideString ClassOf(HWND window)
{
    wchar_t buffer[50] = {};
    int copied = GetClassNameW(window, buffer, 50);
    return WideString(buffer, copied > 0 ? static_cast<size_t>(copied) : 0);
}

// Lets the thread's other handlers run while the search spins. WM_QUIT stays
// queued for the real message loop.
void DispatchWaitingMessages(DWORD start, DWORD limitMs)
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message != WM_QUIT) {
        int quitCode = 0;
        if (!PumpOneMessage(&quitCode)) {
            // A quit slipped in between the peek and the take: put it back.
            PostQuitMessage(quitCode);
            return;
        }
        // A window that never validates itself would otherwise keep us here.
        if (TimeLimitReached(start, GetTickCount(), limitMs))
            return;
    }
}

// Walks the visible top-level windows (of className alone, when given) over
// and over until accept takes one or limit ms pass, dispatching waiting
// messages between windows. 0 when the time runs out.
template <typename Accept>
HWND SearchVisibleTopLevelWindows(const wchar_t* className, DWORD limit, Accept accept)
{
    const DWORD start = GetTickCount();
    HWND current = nullptr;
    for (;;) {
        if (TimeLimitReached(start, GetTickCount(), limit))
            return nullptr;
        current = FindWindowExW(nullptr, current, className, nullptr);
        if (current && IsWindow(current) == 1 && IsWindowVisible(current) && accept(current))
            return current;
        DispatchWaitingMessages(start, limit);
    }
}

DWORD ProcessOf(HWND window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return processId;
}

} // namespace

bool ExeNamesEqual(const WideString& a, const WideString& b, bool caseSensitive)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                caseSensitive ? FALSE : TRUE) == CSTR_EQUAL;
}

WideString EventNameFromProgramPath(const WideString& path)
{
    // The folder up to the last backslash, a backslash, the file name: the
    // path itself once it has a backslash, whether the folder is a root or not.
    WideString name = path.find(L'\\') != WideString::npos ? path : L"\\" + path;
    for (wchar_t& c : name)
        if (c == L'\\')
            c = L'/';
    return name;
}

bool TimeLimitReached(DWORD start, DWORD now, DWORD limitMs)
{
    return static_cast<DWORD>(now - start) >= limitMs;
}

DWORD EffectiveTimeLimit(std::optional<int32_t> timeLimitMs)
{
    if (!timeLimitMs || *timeLimitMs == -1)
        return 31536000;
    return static_cast<DWORD>(*timeLimitMs);
}

std::vector<DWORD> FindProcessesByExeName(const WideString& exeName, std::optional<bool> caseSensitive)
{
    std::vector<DWORD> found;
    KernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return found;
    const bool exact = caseSensitive.value_or(false);
    const DWORD self = GetCurrentProcessId();
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        // The caller is never the copy it is looking for.
        if (entry.th32ProcessID == self)
            continue;
        WideString listed(entry.szExeFile, wcsnlen(entry.szExeFile, MAX_PATH));
        if (ExeNamesEqual(listed, exeName, exact))
            found.push_back(entry.th32ProcessID);
    }
    return found;
}

DWORD FindProcessByExeName(const WideString& exeName, std::optional<bool> caseSensitive)
{
    std::vector<DWORD> found = FindProcessesByExeName(exeName, caseSensitive);
    return found.empty() ? 0 : found.front();
}

HWND FindVisibleWindowOfProcess(DWORD processId, std::optional<int32_t> timeLimitMs,
                                const WideString* titleText, const WideString* classText)
{
    return SearchVisibleTopLevelWindows(nullptr, EffectiveTimeLimit(timeLimitMs), [&](HWND window) {
        return ProcessOf(window) == processId && Contains(WindowTextOf(window), titleText) &&
               Contains(ClassOf(window), classText);
    });
}

HWND FindWindowByExeName(const WideString& exeName, const wchar_t* className)
{
    const int32_t limit = 100;
    if (className) {
        // Another program may run under the same file name, listed first or
        // not: only a window of the class tells which process is ours.
        std::vector<DWORD> processes = FindProcessesByExeName(exeName, false);
        if (processes.empty())
            return NoProcessWithExeName();
        return SearchVisibleTopLevelWindows(className, limit, [&](HWND window) {
            return std::find(processes.begin(), processes.end(), ProcessOf(window)) != processes.end();
        });
    }
    DWORD processId = FindProcessByExeName(exeName, false);
    if (processId == 0)
        return NoProcessWithExeName();
    HWND found = FindVisibleWindowOfProcess(processId, limit);
    if (!found)
        return nullptr;
    // An owned popup (the drop shadow above all) is not what the user knows
    // as the program: bring its owner instead.
    HWND owner = GetAncestor(found, GA_ROOTOWNER);
    return owner ? owner : found;
}

void BringWindowToFront(HWND window, std::optional<bool> makeTopmost)
{
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    SetWindowPos(window, makeTopmost.value_or(false) ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE);
}
