#include "velmor/Velmor.h"

#include "velmor/ButtonSkin.h"
#include "velmor/Drawing.h"
#include "velmor/FrameSkin.h"
#include "velmor/Theme.h"

namespace velmor {

namespace {

const int MaxHookedThreads = 16;

struct HookedThread {
    DWORD threadId;
    HHOOK hook;
};

// The threads whose window creation the library hooks; the theme the
// dressed windows are painted in is Theme.cpp's. Plain data, zero at load,
// no constructors.
struct LibraryState {
    CRITICAL_SECTION lock; // guards threads and makes theme replacements one at a time
    HookedThread threads[MaxHookedThreads];
};
LibraryState library;

class Locked final {
public:
    Locked() { EnterCriticalSection(&library.lock); }
    ~Locked() { LeaveCriticalSection(&library.lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// The dressed window a button stands in; null when there is none.
HWND DressedFrameOf(HWND button)
{
    HWND parent = GetParent(button);
    HWND root = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
    return root && IsFrameDressed(root) ? root : nullptr;
}

// lParam: the DPI of the dressed window whose child it is.
BOOL CALLBACK DressChild(HWND child, LPARAM dpi)
{
    if (WantsButton(child))
        DressButton(child, static_cast<uint32_t>(dpi));
    return TRUE;
}

BOOL CALLBACK DressTopLevel(HWND window, LPARAM)
{
    if (WantsFrame(window))
        DressFrame(window);
    if (IsFrameDressed(window)) {
        EnumChildWindows(window, DressChild, FrameDpi(window));
        // The frame must be painted anew, also for a window dressed by an earlier skin.
        RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
    return TRUE;
}

BOOL CALLBACK UndressChild(HWND child, LPARAM)
{
    UndressButton(child);
    return TRUE;
}

BOOL CALLBACK UndressTopLevel(HWND window, LPARAM)
{
    EnumChildWindows(window, UndressChild, 0);
    UndressFrame(window);
    return TRUE;
}

LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        HWND window = reinterpret_cast<HWND>(wParam);
        if (WantsFrame(window)) {
            DressFrame(window);
        } else if (WantsButton(window)) {
            if (HWND frame = DressedFrameOf(window))
                DressButton(window, FrameDpi(frame));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

HookedThread* FindThread(DWORD threadId)
{
    for (HookedThread& slot : library.threads)
        if (slot.hook && slot.threadId == threadId)
            return &slot;
    return nullptr;
}

// Hooks the thread's window creation once; false when no hook could be set.
bool HookThread(DWORD threadId)
{
    if (FindThread(threadId))
        return true;
    for (HookedThread& slot : library.threads) {
        if (slot.hook)
            continue;
        HHOOK hook = SetWindowsHookExW(WH_CBT, CreationHook, nullptr, threadId);
        if (!hook)
            return false;
        slot = {threadId, hook};
        return true;
    }
    return false;
}

void ReleaseAll()
{
    for (HookedThread& slot : library.threads) {
        if (!slot.hook)
            continue;
        UnhookWindowsHookEx(slot.hook);
        EnumThreadWindows(slot.threadId, UndressTopLevel, 0);
        slot = {};
    }
    DeleteThemeFonts(ReplaceTheme({}));
}

} // namespace

} // namespace velmor

using namespace velmor;

extern "C" uint32_t __stdcall Velmor_AttachRes(const uint8_t* skinBytes, uint32_t byteCount, const char*,
                                               int32_t, int32_t, int32_t)
{
    Skin skin;
    if (!ParseSkin(skinBytes, byteCount, &skin))
        return 0;
    GdiFont captionFont(CreateSkinFont(skin.fonts[FontCaption]));
    GdiFont buttonFont(CreateSkinFont(skin.fonts[FontButton]));
    if (!captionFont || !buttonFont)
        return 0;

    const DWORD threadId = GetCurrentThreadId();
    Theme previous;
    {
        Locked locked;
        if (!HookThread(threadId))
            return 0;
        previous = ReplaceTheme({skin, captionFont.release(), buttonFont.release(), {}});
        RefreshPalette();
    }
    EnumThreadWindows(threadId, DressTopLevel, 0);
    // Nothing paints with the old fonts any more: every dressed window of
    // this thread was repainted above with the new theme.
    DeleteThemeFonts(previous);
    return 1;
}

extern "C" uint32_t __stdcall Velmor_SetWindowAlpha(HWND window, uint32_t opacity)
{
    if (!IsWindow(window) || opacity > 255)
        return 0;
    LONG exStyle = GetWindowLongW(window, GWL_EXSTYLE);
    if (!(exStyle & WS_EX_LAYERED))
        SetWindowLongW(window, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
    return SetLayeredWindowAttributes(window, 0, static_cast<BYTE>(opacity), LWA_ALPHA) ? 1 : 0;
}

// The library's entry point: there is no C runtime to start. Loaded from
// memory, the module handle is 0, so nothing here may depend on it.
extern "C" BOOL WINAPI VelmorEntry(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        InitializeCriticalSection(&library.lock);
    } else if (reason == DLL_PROCESS_DETACH && !reserved) {
        // Unloaded while the process goes on: no hook or window may keep
        // pointing into this code.
        ReleaseAll();
        DeleteCriticalSection(&library.lock);
    }
    return TRUE;
}
