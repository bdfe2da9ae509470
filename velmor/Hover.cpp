#include "velmor/Hover.h"

namespace velmor {

namespace {

const wchar_t DropStaleHighlightName[] = L"Velmor.DropStaleHighlight";

// The message's number, looked up once: every pointer move asks each window
// of the dressed window, and each of them checks every registered message it
// gets. Zero at load; the same number whichever thread looks it up first.
UINT DropStaleHighlightMessage()
{
    static UINT message = 0;
    if (!message)
        message = RegisterWindowMessageW(DropStaleHighlightName);
    return message;
}

void Ask(HWND window, UINT message)
{
    // The state of another thread's windows is that thread's to change.
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId())
        SendMessageW(window, message, 0, 0);
}

BOOL CALLBACK AskChild(HWND child, LPARAM message)
{
    Ask(child, static_cast<UINT>(message));
    return TRUE;
}

} // namespace

bool LeaveTracked(HWND element, bool nonClient)
{
    const DWORD wanted = TME_LEAVE | (nonClient ? TME_NONCLIENT : 0);
    TRACKMOUSEEVENT query = {sizeof query, TME_QUERY, nullptr, 0};
    return TrackMouseEvent(&query) && query.hwndTrack == element &&
           (query.dwFlags & (TME_LEAVE | TME_NONCLIENT)) == wanted;
}

void KeepLeaveTracked(HWND element, bool nonClient)
{
    if (LeaveTracked(element, nonClient))
        return;
    TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE | (nonClient ? TME_NONCLIENT : 0u), element, 0};
    TrackMouseEvent(&track);
}

void DropStaleHighlights(HWND element)
{
    HWND root = GetAncestor(element, GA_ROOT);
    const UINT message = DropStaleHighlightMessage();
    if (!root || !message)
        return;
    Ask(root, message);
    EnumChildWindows(root, AskChild, message);
}

bool IsDropStaleHighlight(UINT message)
{
    // Only a registered message can be it.
    return message >= 0xC000 && message == DropStaleHighlightMessage();
}

} // namespace velmor
