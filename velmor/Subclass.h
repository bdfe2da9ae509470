// Subclassing a window with state of our own kept in a window property.
#pragma once

#include <windows.h>

#include "velmor/Drawing.h"

namespace velmor {

// State is a plain struct whose member `previous` holds the window's own
// procedure; it is allocated zeroed and lives until the subclass is removed.
template <typename State> State* SubclassState(HWND window, const char* property)
{
    return static_cast<State*>(GetPropA(window, property));
}

// Puts fresh state under property and procedure in front of the window's
// own; null, with the window as it was, when either step fails.
template <typename State> State* InstallSubclass(HWND window, const char* property, WNDPROC procedure)
{
    auto* state = static_cast<State*>(AllocateZeroed(sizeof(State)));
    if (!state)
        return nullptr;
    if (!SetPropA(window, property, state)) {
        Release(state);
        return nullptr;
    }
    state->previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
    if (!state->previous) {
        RemovePropA(window, property);
        Release(state);
        return nullptr;
    }
    return state;
}

// Puts the window's own procedure back and frees the state. A procedure
// installed after ours still calls ours, so then the state must stay, unless
// the window is dying.
template <typename State>
void RemoveSubclass(HWND window, const char* property, WNDPROC procedure, bool dying)
{
    State* state = SubclassState<State>(window, property);
    if (!state)
        return;
    if (GetWindowLongPtrW(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(procedure))
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(state->previous));
    else if (!dying)
        return;
    RemovePropA(window, property);
    Release(state);
}

} // namespace velmor
