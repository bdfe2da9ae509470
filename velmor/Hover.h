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

// Drops every untracked highlight of the dressed parts of element's
// top-level window, element among them.
void DropStaleHighlights(HWND element);

} // namespace velmor
