// Hover highlights that heal themselves. A leave notification can be lost:
// tracking asked for after the pointer has already gone is never armed, and
// another caller may cancel it or a procedure in front of ours swallow the
// message. So nothing remembers that tracking was armed: every move asks the
// system and arms it again when it is not, and every move over a dressed
// window drops the highlights whose leave can no longer come, those of parts
// for which the system has no leave tracking armed.
#pragma once

#include <windows.h>

namespace velmor {

// True when the system has leave tracking armed for element, of its
// non-client area when nonClient.
bool LeaveTracked(HWND element, bool nonClient);

// Arms that tracking unless it is armed already. The system arms nothing
// when the pointer has left element by then.
void KeepLeaveTracked(HWND element, bool nonClient);

// Asks this thread's windows of element's top-level window, element among
// them, to drop their stale highlights: each gets the message for which
// IsDropStaleHighlight is true. A message, so that the dressed parts, which
// each drop their own, need not know each other.
void DropStaleHighlights(HWND element);

// True for that message. A dressed part answers it by clearing its highlight
// when LeaveTracked says its leave can no longer come; other windows let
// DefWindowProc ignore it.
bool IsDropStaleHighlight(UINT message);

} // namespace velmor
