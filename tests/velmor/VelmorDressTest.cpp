// The skin library dressing real windows on this thread: which windows it
// takes, that it leaves their geometry alone, what reaches the screen, and
// that unloading gives every window its own procedure back. Built twice: the
// library loaded by the system and mapped by the in-memory loader.
#include <doctest/doctest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "appearance/WindowShadow.h"
#include "resources/skin/SkinData.h"
#include "tests/support/TestSupport.h"
#include "tests/velmor/SkinTestSupport.h"
#include "tests/velmor/VelmorUnderTest.h"
#include "velmor/SkinFormat.h"

namespace {

const int HostWidth = 300, HostHeight = 115;
const DWORD HostStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
const COLORREF HostOwnBackground = RGB(255, 0, 255);

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        // What the window paints by itself; the skin should take over.
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        HBRUSH brush = CreateSolidBrush(HostOwnBackground);
        FillRect(dc, &paint.rcPaint, brush);
        DeleteObject(brush);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    WNDCLASSA host = {};
    host.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    host.lpfnWndProc = HostProc;
    host.hInstance = GetModuleHandleA(nullptr);
    host.hCursor = LoadCursor(nullptr, IDC_ARROW);
    host.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    host.lpszClassName = "VelmorTestHost";
    RegisterClassA(&host);
    WNDCLASSW shadow = {};
    shadow.lpfnWndProc = DefWindowProcW;
    shadow.hInstance = host.hInstance;
    shadow.lpszClassName = WindowShadow::kClassName;
    RegisterClassW(&shadow);
}

LONG_PTR ProcOf(HWND window) { return GetWindowLongPtrA(window, GWLP_WNDPROC); }

// A host like the program's main window, with the children a skin must take or leave.
struct TestWindows final {
    HWND host = nullptr, push = nullptr, defaultPush = nullptr, check = nullptr, label = nullptr,
         shadow = nullptr;

    explicit TestWindows(int x = 100, int y = 100)
    {
        RegisterClasses();
        HINSTANCE instance = GetModuleHandleA(nullptr);
        host = CreateWindowExA(0, "VelmorTestHost", "Velmor \xB2\xE2\xCA\xD4", HostStyle, x, y, HostWidth,
                               HostHeight, nullptr, nullptr, instance, nullptr);
        label = CreateWindowExA(WS_EX_TRANSPARENT, "Static", "label", WS_CHILD | WS_VISIBLE, 15, 2, 250, 30,
                                host, nullptr, instance, nullptr);
        push = CreateWindowExA(0, "Button", "\xC6\xF4\xB6\xAF",
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 20, 40, 75, 35, host,
                               reinterpret_cast<HMENU>(1), instance, nullptr);
        defaultPush = CreateWindowExA(0, "Button", "OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 110, 40,
                                      80, 35, host, reinterpret_cast<HMENU>(2), instance, nullptr);
        check = CreateWindowExA(0, "Button", "check", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 200, 40, 60,
                                35, host, reinterpret_cast<HMENU>(3), instance, nullptr);
        shadow =
            CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, WindowShadow::kClassName, L"", WS_POPUP, x - 7,
                            y - 7, HostWidth + 14, HostHeight + 14, host, nullptr, instance, nullptr);
    }
    ~TestWindows()
    {
        DestroyWindow(shadow);
        DestroyWindow(host);
    }
    // Shows the host, in front and painted.
    void ShowInFront() const
    {
        ShowWindow(host, SW_SHOW);
        test::BringToForeground(host);
        UpdateWindow(host);
    }
};

using skintest::BuiltInValues;
using skintest::MoveMouse;
using skintest::Near;
using skintest::ScreenPixel;

uint32_t Attach(const VelmorExports& velmor, const ByteArray& skin)
{
    return velmor.attachRes(skin.Bytes(), skin.count, nullptr, 0, 0, 0);
}

// The library loaded and the built-in skin attached to a host like the
// program's main window, not yet shown.
struct Dressed {
    VelmorUnderTest velmor;
    TestWindows windows{200, 200};
    Dressed()
    {
        REQUIRE(velmor.Loaded());
        REQUIRE(Attach(velmor.Exports(), BuiltInSkin) == 1u);
    }
};

// Leave tracking of window as the system has it armed.
bool LeaveTracked(HWND window)
{
    TRACKMOUSEEVENT query = {sizeof query, TME_QUERY, nullptr, 0};
    return TrackMouseEvent(&query) && query.hwndTrack == window && (query.dwFlags & TME_LEAVE) != 0;
}

// A procedure put in front of the skin's for as long as it lives, that
// swallows the leave notifications it is asked to, as a lost message would.
class LeaveSwallower {
public:
    explicit LeaveSwallower(HWND window) : window_(window)
    {
        previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
        toSwallow = swallowed = 0;
    }
    ~LeaveSwallower() { SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous)); }
    LeaveSwallower(const LeaveSwallower&) = delete;
    LeaveSwallower& operator=(const LeaveSwallower&) = delete;

    static inline WNDPROC previous = nullptr;
    static inline int toSwallow = 0;
    static inline int swallowed = 0;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_MOUSELEAVE && toSwallow > 0) {
            --toSwallow;
            ++swallowed;
            return 0;
        }
        return CallWindowProcA(previous, window, message, wParam, lParam);
    }
    HWND window_;
};

// The keyboard cue state a button is told when it asks (Wine keeps none of
// its own: WM_QUERYUISTATE answers 0 there whatever was set), for as long as
// this lives.
class CueState {
public:
    explicit CueState(HWND button) : button_(button)
    {
        previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
    }
    ~CueState() { SetWindowLongPtrW(button_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous)); }
    CueState(const CueState&) = delete;
    CueState& operator=(const CueState&) = delete;

    static inline WNDPROC previous = nullptr;
    static inline bool focusHidden = false;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_QUERYUISTATE)
            return focusHidden ? UISF_HIDEFOCUS : 0;
        return CallWindowProcW(previous, window, message, wParam, lParam);
    }
    HWND button_;
};

DWORD WINAPI CreateForeignWindow(LPVOID parameter)
{
    auto* result = static_cast<HWND*>(parameter);
    *result = CreateWindowExA(0, "VelmorTestHost", "other thread", HostStyle, 0, 0, 200, 100, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
    HWND window = *result;
    MSG message;
    // Lives until the test has looked at it.
    while (IsWindow(window) && GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    return 0;
}

} // namespace

TEST_CASE("a refused skin dresses nothing")
{
    VelmorUnderTest velmor;
    REQUIRE(velmor.Loaded());
    TestWindows windows;
    const LONG_PTR hostProc = ProcOf(windows.host), pushProc = ProcOf(windows.push);

    ByteArray* spoiled = CreateByteArray(BuiltInSkin.Bytes(), BuiltInSkin.count);
    spoiled->Bytes()[4] = 99; // unknown version
    CHECK(Attach(velmor.Exports(), *spoiled) == 0u);
    CHECK(velmor.Exports().attachRes(nullptr, 0, nullptr, 0, 0, 0) == 0u);
    CHECK(velmor.Exports().attachRes(BuiltInSkin.Bytes(), BuiltInSkin.count - 1, nullptr, 0, 0, 0) == 0u);
    FreeByteArray(spoiled);

    CHECK(ProcOf(windows.host) == hostProc);
    CHECK(ProcOf(windows.push) == pushProc);
    // No creation hook either: a new window stays undressed.
    TestWindows later(150, 150);
    CHECK(ProcOf(later.host) == hostProc);
}

TEST_CASE("the skin dresses captioned windows and push buttons of this thread, and nothing else")
{
    VelmorUnderTest velmor;
    REQUIRE(velmor.Loaded());
    TestWindows windows;
    HWND foreign = nullptr;
    HANDLE thread = CreateThread(nullptr, 0, CreateForeignWindow, &foreign, 0, nullptr);
    REQUIRE(test::WaitUntil([&] { return foreign != nullptr; }, 5000));

    const LONG_PTR hostProc = ProcOf(windows.host), pushProc = ProcOf(windows.push),
                   checkProc = ProcOf(windows.check), labelProc = ProcOf(windows.label),
                   shadowProc = ProcOf(windows.shadow), foreignProc = ProcOf(foreign);
    RECT windowBefore, clientBefore, pushBefore;
    GetWindowRect(windows.host, &windowBefore);
    GetClientRect(windows.host, &clientBefore);
    GetWindowRect(windows.push, &pushBefore);

    REQUIRE(Attach(velmor.Exports(), BuiltInSkin) == 1u);

    CHECK(ProcOf(windows.host) != hostProc);
    CHECK(ProcOf(windows.push) != pushProc);
    CHECK(ProcOf(windows.defaultPush) != pushProc);
    CHECK(ProcOf(windows.check) == checkProc);
    CHECK(ProcOf(windows.label) == labelProc);
    CHECK(ProcOf(windows.shadow) == shadowProc);
    CHECK(ProcOf(foreign) == foreignProc);

    // Outer size, client area and the controls' places are untouched.
    RECT windowAfter, clientAfter, pushAfter;
    GetWindowRect(windows.host, &windowAfter);
    GetClientRect(windows.host, &clientAfter);
    GetWindowRect(windows.push, &pushAfter);
    CHECK(EqualRect(&windowBefore, &windowAfter));
    CHECK(EqualRect(&clientBefore, &clientAfter));
    CHECK(EqualRect(&pushBefore, &pushAfter));

    // Windows made afterwards on this thread are dressed as they are created.
    TestWindows later(150, 150);
    CHECK(ProcOf(later.host) != hostProc);
    CHECK(ProcOf(later.push) != pushProc);
    CHECK(ProcOf(later.check) == checkProc);
    CHECK(ProcOf(later.shadow) == shadowProc);

    // Messages still reach the window's own procedure and the buttons work.
    CHECK(SetWindowTextA(windows.host, "\xD0\xC2\xB1\xEA\xCC\xE2"));
    CHECK(test::WindowText(windows.host) == "新标题");
    CHECK(SendMessageA(windows.check, BM_GETCHECK, 0, 0) == BST_UNCHECKED);

    PostMessageA(foreign, WM_CLOSE, 0, 0);
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
}

TEST_CASE_FIXTURE(Dressed, "the dressed caption answers hit-testing with its own parts")
{
    const velmor::Skin skin = BuiltInValues();
    RECT outer;
    GetWindowRect(windows.host, &outer);
    POINT client = {0, 0};
    ClientToScreen(windows.host, &client);
    const int frame = skin.metrics[velmor::MetricFrameWidth], box = skin.metrics[velmor::MetricGlyphBoxWidth];
    const int midY = (outer.top + frame + client.y) / 2;
    auto hit = [&](int x, int y) { return SendMessageA(windows.host, WM_NCHITTEST, 0, MAKELPARAM(x, y)); };
    CHECK(hit(outer.right - frame - box / 2, midY) == HTCLOSE);
    CHECK(hit(outer.right - frame - box - box / 2, midY) == HTMINBUTTON);
    CHECK(hit(outer.right - frame - 2 * box - 10, midY) == HTCAPTION);
    CHECK(hit((outer.left + outer.right) / 2, midY) == HTCAPTION);
    CHECK(hit(outer.left + frame + skin.metrics[velmor::MetricCaptionPadding] + 4, midY) == HTSYSMENU);
    CHECK(hit(client.x + 5, client.y + 5) == HTCLIENT);
    CHECK(hit(outer.right - 1, outer.bottom - 1) == HTBOTTOMRIGHT);
    CHECK(hit(outer.left, (outer.top + outer.bottom) / 2) == HTLEFT);
}

TEST_CASE_FIXTURE(Dressed,
                  "the dressed window reaches the screen in the skin's colours" * doctest::timeout(60))
{
    windows.ShowInFront();

    const velmor::Skin skin = BuiltInValues();
    RECT outer;
    GetWindowRect(windows.host, &outer);
    POINT client = {0, 0};
    ClientToScreen(windows.host, &client);
    const int midY = (outer.top + client.y) / 2;
    const bool active = GetForegroundWindow() == windows.host;
    const COLORREF captionBack =
        skin.colors[active ? velmor::ColorCaptionBack : velmor::ColorCaptionBackInactive];

    // The middle of the caption bar, between the text's end and the boxes.
    const int boxesLeft = outer.right - 1 - 2 * skin.metrics[velmor::MetricGlyphBoxWidth];
    RECT push;
    GetWindowRect(windows.push, &push);
    // What the skin paints reaches the screen a moment after the window shows.
    test::WaitUntil(
        [&] {
            return Near(ScreenPixel(boxesLeft - 4, midY), captionBack) &&
                   Near(ScreenPixel(client.x + 5, client.y + 80), skin.colors[velmor::ColorClientBack]) &&
                   Near(ScreenPixel(push.left + 4, (push.top + push.bottom) / 2),
                        skin.colors[velmor::ColorButtonFace]);
        },
        10000);
    CHECK(Near(ScreenPixel(boxesLeft - 4, midY), captionBack));
    // Client background: the skin's, not the window's own magenta.
    CHECK(Near(ScreenPixel(client.x + 5, client.y + 80), skin.colors[velmor::ColorClientBack]));
    // The push button's face, left of its text.
    CHECK(
        Near(ScreenPixel(push.left + 4, (push.top + push.bottom) / 2), skin.colors[velmor::ColorButtonFace]));
    // The checkbox is left to the system: its background is not the skin's button face.
    RECT check;
    GetWindowRect(windows.check, &check);
    CHECK_FALSE(Near(ScreenPixel(check.right - 3, check.top + 3), skin.colors[velmor::ColorButtonFace], 4));
}

namespace {

// Places on screen where a dressed test window shows each kind of surface.
struct SurfaceSpots {
    int captionX, captionY; // the caption bar between its text and its boxes
    POINT client;           // the client background below the buttons
    POINT face;             // the push button's face, left of its text
    POINT staticBack;       // the static label's background, right of its text
};

SurfaceSpots SpotsOf(const TestWindows& windows, const velmor::Skin& skin)
{
    RECT outer, push, label;
    GetWindowRect(windows.host, &outer);
    GetWindowRect(windows.push, &push);
    GetWindowRect(windows.label, &label);
    POINT client = {0, 0};
    ClientToScreen(windows.host, &client);
    return {outer.right - 1 - 2 * skin.metrics[velmor::MetricGlyphBoxWidth] - 4,
            (outer.top + client.y) / 2,
            {client.x + 5, client.y + 80},
            {push.left + 4, (push.top + push.bottom) / 2},
            {label.right - 4, (label.top + label.bottom) / 2}};
}

// The window shows skin's caption, background, button face and static background.
bool Shows(const SurfaceSpots& at, const velmor::Skin& skin, HWND host)
{
    const bool active = GetForegroundWindow() == host;
    return Near(ScreenPixel(at.captionX, at.captionY),
                skin.colors[active ? velmor::ColorCaptionBack : velmor::ColorCaptionBackInactive]) &&
           Near(ScreenPixel(at.client.x, at.client.y), skin.colors[velmor::ColorClientBack]) &&
           Near(ScreenPixel(at.face.x, at.face.y), skin.colors[velmor::ColorButtonFace]) &&
           Near(ScreenPixel(at.staticBack.x, at.staticBack.y), skin.colors[velmor::ColorClientBack]);
}

// Paints over the whole window, frame and children included, as stale pixels would be.
void Scribble(const TestWindows& windows)
{
    for (HWND window : {windows.host, windows.push, windows.label}) {
        HDC dc = GetWindowDC(window);
        RECT rect;
        GetWindowRect(window, &rect);
        OffsetRect(&rect, -rect.left, -rect.top);
        HBRUSH brush = CreateSolidBrush(HostOwnBackground);
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
        ReleaseDC(window, dc);
    }
}

} // namespace

TEST_CASE_FIXTURE(Dressed,
                  "attaching another skin repaints every dressed part at once and frees what it replaces" *
                      doctest::timeout(120))
{
    windows.ShowInFront();
    const velmor::Skin light = BuiltInValues(), dark = skintest::ValuesOf(BuiltInDarkSkin);
    const SurfaceSpots at = SpotsOf(windows, light);
    REQUIRE(test::WaitUntil([&] { return Shows(at, light, windows.host); }, 3000));

    REQUIRE(Attach(velmor.Exports(), BuiltInDarkSkin) == 1u);
    CHECK(test::WaitUntil([&] { return Shows(at, dark, windows.host); }, 3000));
    REQUIRE(Attach(velmor.Exports(), BuiltInSkin) == 1u);
    CHECK(test::WaitUntil([&] { return Shows(at, light, windows.host); }, 3000));

    // Each switch makes the new skin's fonts and must delete the old ones.
    const int before = test::GdiObjectCount();
    REQUIRE(before > 0);
    for (int i = 0; i < 10; ++i) {
        REQUIRE(Attach(velmor.Exports(), i % 2 ? BuiltInSkin : BuiltInDarkSkin) == 1u);
        test::PumpFor(20);
    }
    CHECK(test::WaitUntil([&] { return Shows(at, light, windows.host); }, 3000));
    CHECK(test::GdiObjectCount() == before);
}

TEST_CASE_FIXTURE(Dressed,
                  "a change of the system's colours or of high contrast repaints the dressed window" *
                      doctest::timeout(120))
{
    windows.ShowInFront();
    const velmor::Skin skin = BuiltInValues();
    const SurfaceSpots at = SpotsOf(windows, skin);
    REQUIRE(test::WaitUntil([&] { return Shows(at, skin, windows.host); }, 3000));

    struct Change {
        const char* name;
        UINT message;
        WPARAM wParam;
    };
    const Change changes[] = {{"system colours", WM_SYSCOLORCHANGE, 0},
                              {"high contrast", WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST}};
    for (const Change& change : changes) {
        const std::string changeName = change.name;
        CAPTURE(changeName);
        Scribble(windows);
        test::PumpFor(50);
        REQUIRE_FALSE(Near(ScreenPixel(at.client.x, at.client.y), skin.colors[velmor::ColorClientBack]));
        // The system tells every top-level window itself.
        SendMessageA(windows.host, change.message, change.wParam, 0);
        CHECK(test::WaitUntil([&] { return Shows(at, skin, windows.host); }, 3000));
    }

    const int before = test::GdiObjectCount();
    for (int i = 0; i < 10; ++i) {
        SendMessageA(windows.host, WM_SYSCOLORCHANGE, 0, 0);
        SendMessageA(windows.host, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
        test::PumpFor(20);
    }
    CHECK(test::GdiObjectCount() == before);
}

TEST_CASE("static children of a dressed window take the skin's text colour and background")
{
    VelmorUnderTest velmor;
    REQUIRE(velmor.Loaded());
    TestWindows windows;
    MemoryDc dc(CreateCompatibleDC(nullptr));
    for (const ByteArray* bytes : {&BuiltInSkin, &BuiltInDarkSkin}) {
        REQUIRE(Attach(velmor.Exports(), *bytes) == 1u);
        const velmor::Skin skin = skintest::ValuesOf(*bytes);
        SetTextColor(dc.get(), RGB(1, 2, 3));
        const LRESULT brush =
            SendMessageA(windows.host, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.get()),
                         reinterpret_cast<LPARAM>(windows.label));
        CHECK(brush == reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH)));
        CHECK(GetTextColor(dc.get()) == skin.colors[velmor::ColorClientText]);
        CHECK(GetDCBrushColor(dc.get()) == skin.colors[velmor::ColorClientBack]);
    }
}

TEST_CASE_FIXTURE(Dressed, "a focused button shows its focus cue as the keyboard cues say")
{
    windows.ShowInFront();
    SetFocus(windows.push);
    REQUIRE(GetFocus() == windows.push);
    CueState cues(windows.push);
    for (bool hidden : {true, false, true, false}) {
        CAPTURE(hidden);
        CueState::focusHidden = hidden;
        // As the system tells a window's children when the state changes.
        SendMessageW(windows.push, WM_UPDATEUISTATE, MAKEWPARAM(hidden ? UIS_SET : UIS_CLEAR, UISF_HIDEFOCUS),
                     0);
        CHECK(
            test::WaitUntil([&] { return (skintest::FocusRingPixels(windows.push) > 20) == !hidden; }, 3000));
    }
    // A button without the focus shows none.
    CHECK(skintest::FocusRingPixels(windows.defaultPush) == 0);
}

TEST_CASE_FIXTURE(Dressed, "a highlight whose leave notification was lost clears on the next move" *
                               doctest::timeout(120))
{
    windows.ShowInFront();

    const velmor::Skin skin = BuiltInValues();
    RECT outer, push;
    GetWindowRect(windows.host, &outer);
    GetWindowRect(windows.push, &push);
    POINT client = {0, 0};
    ClientToScreen(windows.host, &client);
    const int frame = skin.metrics[velmor::MetricFrameWidth], box = skin.metrics[velmor::MetricGlyphBoxWidth];
    const POINT close = {outer.right - frame - box / 2, (outer.top + frame + client.y) / 2};
    const POINT onPush = {push.left + 8, (push.top + push.bottom) / 2};
    // Host client area left of the first button, and a place off the window.
    const POINT onHost = {client.x + 5, onPush.y};
    const POINT away = {outer.right + 150, outer.bottom + 150};

    // A corner of the close box, clear of its glyph; the left edge of the button's face.
    auto closeLit = [&] {
        return Near(ScreenPixel(outer.right - frame - box + 2, outer.top + frame + 2),
                    skin.colors[velmor::ColorCloseHoverBack]);
    };
    auto closeClear = [&] {
        COLORREF pixel = ScreenPixel(outer.right - frame - box + 2, outer.top + frame + 2);
        return Near(pixel, skin.colors[velmor::ColorCaptionBack]) ||
               Near(pixel, skin.colors[velmor::ColorCaptionBackInactive]);
    };
    // Face and hover face are close: compare tightly.
    auto pushLit = [&] {
        return Near(ScreenPixel(push.left + 4, onPush.y), skin.colors[velmor::ColorButtonFaceHover], 4);
    };
    auto pushClear = [&] {
        return Near(ScreenPixel(push.left + 4, onPush.y), skin.colors[velmor::ColorButtonFace], 4);
    };
    // Painted in the skin before the mouse comes.
    test::WaitUntil([&] { return closeClear() && pushClear(); }, 10000);

    SUBCASE("the caption box, its tracking cancelled")
    {
        MoveMouse(close.x, close.y);
        REQUIRE(test::WaitUntil(closeLit, 3000));
        REQUIRE(LeaveTracked(windows.host));
        TRACKMOUSEEVENT cancel = {sizeof cancel, TME_CANCEL | TME_LEAVE | TME_NONCLIENT, windows.host, 0};
        TrackMouseEvent(&cancel);
        REQUIRE_FALSE(LeaveTracked(windows.host));
        MoveMouse(away.x, away.y);

        // Back over the window, off the box: the highlight goes.
        MoveMouse(onHost.x, onHost.y);
        CHECK(test::WaitUntil(closeClear, 3000));
        // And leave tracking works again.
        MoveMouse(close.x, close.y);
        CHECK(test::WaitUntil(closeLit, 3000));
        MoveMouse(away.x, away.y);
        CHECK(test::WaitUntil(closeClear, 3000));
    }

    SUBCASE("the push button, a leave notification swallowed")
    {
        LeaveSwallower swallower(windows.push);
        LeaveSwallower::toSwallow = 1;
        MoveMouse(onPush.x, onPush.y);
        REQUIRE(test::WaitUntil(pushLit, 3000));
        MoveMouse(away.x, away.y);
        REQUIRE(test::WaitUntil([] { return LeaveSwallower::swallowed == 1; }, 3000));

        // The next pass over the button and off the window clears it.
        MoveMouse(onPush.x, onPush.y);
        CHECK(test::WaitUntil(pushLit, 3000));
        MoveMouse(away.x, away.y);
        CHECK(test::WaitUntil(pushClear, 3000));

        // Lost again: a move over the window beside the button clears it too.
        LeaveSwallower::toSwallow = 1;
        MoveMouse(onPush.x, onPush.y);
        REQUIRE(test::WaitUntil(pushLit, 3000));
        MoveMouse(away.x, away.y);
        REQUIRE(test::WaitUntil([] { return LeaveSwallower::swallowed == 2; }, 3000));
        MoveMouse(onHost.x, onHost.y);
        CHECK(test::WaitUntil(pushClear, 3000));
    }
}

namespace {

// A pixel of what a dressed button paints, printed off the screen.
COLORREF PrintedPixel(HWND button, int x, int y)
{
    RECT client = {};
    GetClientRect(button, &client);
    WindowDc screen(nullptr);
    MemoryDc dc(CreateCompatibleDC(screen.get()));
    GdiBitmap bitmap(CreateCompatibleBitmap(screen.get(), client.right, client.bottom));
    SelectedObject select(dc.get(), bitmap.get());
    SendMessageW(button, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.get()), PRF_CLIENT);
    return GetPixel(dc.get(), x, y);
}

void ChangeDpi(HWND window, UINT dpi)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&rect));
}

} // namespace

TEST_CASE_FIXTURE(Dressed, "dressed buttons are drawn at their window's DPI as it changes, new ones too")
{
    const velmor::Skin skin = BuiltInValues();
    REQUIRE(skin.metrics[velmor::MetricButtonBorderWidth] == 1);
    // Half way down, the second pixel from the left: the face inside the
    // one-pixel border of 96 DPI, the border's own at 192 DPI, where it is two.
    auto secondPixel = [](HWND button) {
        RECT client = {};
        GetClientRect(button, &client);
        return PrintedPixel(button, 1, client.bottom / 2);
    };
    const COLORREF face = skin.colors[velmor::ColorButtonFace],
                   border = skin.colors[velmor::ColorButtonBorder];

    ChangeDpi(windows.host, 96);
    CHECK(secondPixel(windows.push) == face);
    ChangeDpi(windows.host, 192);
    CHECK(secondPixel(windows.push) == border);
    HWND later = CreateWindowExW(0, L"Button", L"later", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 80, 75,
                                 35, windows.host, nullptr, GetModuleHandleW(nullptr), nullptr);
    REQUIRE(later != nullptr);
    CHECK(secondPixel(later) == border);
    ChangeDpi(windows.host, 96);
    CHECK(secondPixel(windows.push) == face);
    CHECK(secondPixel(later) == face);
}

TEST_CASE("SetWindowAlpha makes the window layered with that opacity")
{
    VelmorUnderTest velmor;
    REQUIRE(velmor.Loaded());
    TestWindows windows;
    CHECK(velmor.Exports().setWindowAlpha(windows.host, 240) == 1u);
    CHECK((GetWindowLongA(windows.host, GWL_EXSTYLE) & WS_EX_LAYERED) != 0);
    BYTE alpha = 0;
    DWORD flags = 0;
    REQUIRE(GetLayeredWindowAttributes(windows.host, nullptr, &alpha, &flags));
    CHECK(alpha == 240);
    CHECK((flags & LWA_ALPHA) != 0);
    CHECK(velmor.Exports().setWindowAlpha(windows.host, 256) == 0u);
    CHECK(velmor.Exports().setWindowAlpha(nullptr, 100) == 0u);
    REQUIRE(GetLayeredWindowAttributes(windows.host, nullptr, &alpha, &flags));
    CHECK(alpha == 240);
}

TEST_CASE("unloading the library gives the windows back their own procedures")
{
    RegisterClasses();
    TestWindows windows;
    const LONG_PTR hostProc = ProcOf(windows.host), pushProc = ProcOf(windows.push);
    {
        VelmorUnderTest velmor;
        REQUIRE(velmor.Loaded());
        REQUIRE(Attach(velmor.Exports(), BuiltInSkin) == 1u);
        REQUIRE(ProcOf(windows.host) != hostProc);
    }
    CHECK(ProcOf(windows.host) == hostProc);
    CHECK(ProcOf(windows.push) == pushProc);
    // The creation hook is gone too: making a window does not run unloaded code.
    TestWindows later(150, 150);
    CHECK(ProcOf(later.host) == hostProc);
    // What the new windows were sent reached them at once; 100 ms more for
    // what was posted: a procedure left in unloaded code would crash here.
    test::PumpFor(100);
}
