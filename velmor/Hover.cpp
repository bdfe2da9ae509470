#include "velmor/Hover.h"

#include "velmor/ButtonSkin.h"
#include "velmor/FrameSkin.h"

namespace velmor {

namespace {

void DropIfStale(HWND window)
{
    // The state of another thread's windows is that thread's to change.
    if (GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId())
        return;
    DropStaleFrameHighlight(window);
    DropStaleButtonHighlight(window);
}

BOOL CALLBACK DropIfStaleChild(HWND child, LPARAM)
{
    DropIfStale(child);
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
    if (!root)
        return;
    DropIfStale(root);
    EnumChildWindows(root, DropIfStaleChild, 0);
}

} // namespace velmor
