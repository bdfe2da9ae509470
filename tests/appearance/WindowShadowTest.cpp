// The shadow window against real host windows of this process: placement,
// following the host, hiding and showing, attach and detach, no activation,
// Z-order, and no GDI or USER objects left behind.
#include <doctest/doctest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "appearance/GdipImage.h"
#include "appearance/ShadowImages.h"
#include "appearance/ShadowLook.h"
#include "appearance/ShadowPainting.h"
#include "appearance/WindowShadow.h"
#include "tests/appearance/GdiplusSession.h"
#include "tests/support/TestSupport.h"

namespace {

// A Unicode window, as the program's main window is.
const wchar_t kHostClass[] = L"ShadowTestHost";
// A message that only the tests send, counted where it arrives.
const UINT kProbeMessage = WM_APP + 7;
int hostProcProbes = 0;

LRESULT CALLBACK TestHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kProbeMessage)
        ++hostProcProbes;
    return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterHostClass()
{
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    info.lpfnWndProc = &TestHostProc;
    info.hInstance = GetModuleHandleW(nullptr);
    info.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    info.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    info.lpszClassName = kHostClass;
    RegisterClassExW(&info);
}

// A top-level host window, destroyed at the end of the scope.
class Host final {
public:
    explicit Host(bool visible = true, int x = 100, int y = 100, int width = 300, int height = 115)
    {
        test::StartGdiplusOnce();
        RegisterHostClass();
        window_ = CreateWindowExW(0, kHostClass, L"host", WS_OVERLAPPEDWINDOW, x, y, width, height, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
        if (visible) {
            ShowWindow(window_, SW_SHOWNORMAL);
            test::BringToForeground(window_);
        }
    }
    ~Host()
    {
        DestroyWindow(window_);
        test::PumpQueued();
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    HWND get() const { return window_; }
    operator HWND() const { return window_; }

private:
    HWND window_ = nullptr;
};

HWND ShadowOf(HWND host) { return static_cast<HWND>(GetPropA(host, WindowShadow::kShadowProperty)); }

RECT WindowRect(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

std::string Describe(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) +
           "," + std::to_string(r.bottom) + ")";
}

// The shadow is where the host's rectangle grown by size says it should be.
bool Follows(HWND host, int size)
{
    HWND shadow = ShadowOf(host);
    if (!shadow || !IsWindowVisible(shadow))
        return false;
    const RECT h = WindowRect(host);
    const RECT s = WindowRect(shadow);
    return s.left == h.left - size && s.top == h.top - size && s.right == h.right + size &&
           s.bottom == h.bottom + size;
}

// Watches what reaches a shadow window without changing its answers.
struct ShadowWatch final {
    int hides = 0;
    int activations = 0;
    WNDPROC previous = nullptr;

    static ShadowWatch*& Current()
    {
        static ShadowWatch* current = nullptr;
        return current;
    }
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        ShadowWatch* watch = Current();
        if (message == WM_WINDOWPOSCHANGED && (reinterpret_cast<WINDOWPOS*>(lParam)->flags & SWP_HIDEWINDOW))
            ++watch->hides;
        if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE)
            ++watch->activations;
        if (message == WM_SETFOCUS || (message == WM_NCACTIVATE && wParam))
            ++watch->activations;
        return CallWindowProcW(watch->previous, window, message, wParam, lParam);
    }
    explicit ShadowWatch(HWND shadow) : shadow_(shadow)
    {
        Current() = this;
        previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(shadow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ShadowWatch::Proc)));
    }
    ~ShadowWatch()
    {
        if (IsWindow(shadow_))
            SetWindowLongPtrW(shadow_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        Current() = nullptr;
    }
    HWND shadow_;
};

} // namespace

TEST_CASE("a host at (100, 100)-(400, 215) with size 7 gets a 314 x 129 shadow at (93, 93)")
{
    Host host;
    REQUIRE(Describe(WindowRect(host)) == "(100,100)-(400,215)");
    const auto originalProc = GetWindowLongPtrW(host, GWLP_WNDPROC);

    REQUIRE(WindowShadow::Attach(host, 0x808080, 7));
    HWND shadow = ShadowOf(host);
    REQUIRE(IsWindow(shadow));
    // The names other processes see, byte for byte; the other cases take them from the code.
    CHECK(test::ClassName(shadow) == "Rezev.Shadow");
    CHECK(GetPropA(host, "Rezev.WndShadow") == shadow);
    CHECK(Describe(WindowRect(shadow)) == "(93,93)-(407,222)");
    CHECK(IsWindowVisible(shadow));
    CHECK(GetWindow(shadow, GW_OWNER) == host.get());
    CHECK(static_cast<DWORD>(GetWindowLongA(shadow, GWL_EXSTYLE)) == 0x08080020u);
    CHECK((static_cast<DWORD>(GetWindowLongA(shadow, GWL_STYLE)) & 0xF8000000u) == 0x98000000u);
    CHECK(reinterpret_cast<uintptr_t>(GetPropA(shadow, "Rezev.WndShadow.Color")) == 0x808080u);
    CHECK(reinterpret_cast<uintptr_t>(GetPropA(shadow, "Rezev.WndShadow.Size")) == 7u);
    CHECK(GetPropA(host, "Rezev.WndShadow.Proc") == reinterpret_cast<HANDLE>(originalProc));
    CHECK(GetWindowLongPtrW(host, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&WindowShadow::HostProc));
    // Input passes through the shadow to whatever lies below.
    CHECK(WindowFromPoint(POINT{95, 150}) != shadow);
}

TEST_CASE("the shadow follows moves and resizes")
{
    Host host;
    REQUIRE(WindowShadow::Attach(host, 0x808080, 7));
    const struct {
        int x, y, width, height;
    } steps[] = {{200, 150, 300, 115}, {210, 160, 420, 300}, {0, 0, 120, 80}, {-50, 400, 640, 360}};
    for (const auto& step : steps) {
        MoveWindow(host, step.x, step.y, step.width, step.height, TRUE);
        CAPTURE(Describe(WindowRect(ShadowOf(host))));
        CHECK(Follows(host, 7));
    }
    SetWindowPos(host, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    CHECK(Follows(host, 7));
}

TEST_CASE("hidden while the host is hidden, minimised or maximised; back without activation")
{
    Host host;
    REQUIRE(WindowShadow::Attach(host, 0x808080, 7));
    ShadowWatch watch(ShadowOf(host));

    const struct {
        const char* step;
        int command; // ShowWindow command, or -1/-2 for SetWindowPos show/hide
        bool shadowShown;
    } sequence[] = {
        {"minimise", SW_MINIMIZE, false},
        {"maximise from minimised", SW_MAXIMIZE, false},
        {"restore", SW_RESTORE, true},
        {"maximise", SW_MAXIMIZE, false},
        {"restore from maximised", SW_RESTORE, true},
        {"minimise again", SW_MINIMIZE, false},
        {"restore from minimised", SW_RESTORE, true},
        {"hide", SW_HIDE, false},
        {"show", SW_SHOW, true},
        {"hide with SetWindowPos", -2, false},
        {"show with SetWindowPos", -1, true},
        {"hide again", SW_HIDE, false},
        {"show without activation", SW_SHOWNA, true},
    };
    for (const auto& s : sequence) {
        CAPTURE(std::string(s.step));
        if (s.command == -1)
            SetWindowPos(host, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        else if (s.command == -2)
            SetWindowPos(host, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        else
            ShowWindow(host, s.command);
        // The focus events a step causes come back from the X server through
        // the queue within milliseconds; an activation of the shadow would
        // come with them.
        test::PumpFor(30);
        HWND shadow = ShadowOf(host);
        test::WaitUntil(
            [&] {
                return (IsWindowVisible(shadow) != FALSE) == s.shadowShown &&
                       (!s.shadowShown || Follows(host, 7));
            },
            3000);
        CHECK(IsWindowVisible(shadow) == (s.shadowShown ? TRUE : FALSE));
        if (s.shadowShown) {
            CAPTURE(Describe(WindowRect(shadow)));
            CHECK(Follows(host, 7));
        }
        CHECK(GetActiveWindow() != shadow);
        CHECK(GetForegroundWindow() != shadow);
    }
    CHECK(watch.activations == 0);
}

TEST_CASE("a host shown after attach gets its shadow shown and placed")
{
    Host host(false);
    REQUIRE(WindowShadow::Attach(host, 0x808080, 7));
    HWND shadow = ShadowOf(host);
    CHECK_FALSE(IsWindowVisible(shadow));

    SUBCASE("by WM_SHOWWINDOW while still hidden")
    {
        SendMessageA(host, WM_SHOWWINDOW, TRUE, 0);
        CHECK(IsWindowVisible(shadow));
        CHECK(Describe(WindowRect(shadow)) == "(93,93)-(407,222)");
    }
    SUBCASE("by ShowWindow")
    {
        ShowWindow(host, SW_SHOWNORMAL);
        CHECK(Follows(host, 7));
    }
    SUBCASE("by SetWindowPos with SWP_SHOWWINDOW, which sends no WM_SHOWWINDOW")
    {
        SetWindowPos(host, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        CHECK(Follows(host, 7));
    }
}

TEST_CASE("a second attach resizes and keeps the one subclassing; detach restores")
{
    Host host;
    const auto originalProc = GetWindowLongPtrW(host, GWLP_WNDPROC);
    REQUIRE(WindowShadow::Attach(host, 0x808080, 7));
    HWND shadow = ShadowOf(host);

    REQUIRE(WindowShadow::Attach(host, 0x000000FF, 12));
    CHECK(ShadowOf(host) == shadow);
    CHECK(Follows(host, 12));
    CHECK(reinterpret_cast<uintptr_t>(GetPropA(shadow, kShadowColorProperty)) == 0xFFu);
    CHECK(GetPropA(host, WindowShadow::kProcProperty) == reinterpret_cast<HANDLE>(originalProc));
    CHECK(GetWindowLongPtrW(host, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&WindowShadow::HostProc));

    CHECK_FALSE(WindowShadow::Attach(host, 0x808080, 0));
    CHECK_FALSE(IsWindow(shadow));
    CHECK(GetWindowLongPtrW(host, GWLP_WNDPROC) == originalProc);
    CHECK(GetPropA(host, WindowShadow::kShadowProperty) == nullptr);
    CHECK(GetPropA(host, WindowShadow::kProcProperty) == nullptr);
    // Moving the host now reaches no shadow code.
    MoveWindow(host, 50, 50, 200, 100, TRUE);
    CHECK(ShadowOf(host) == nullptr);

    // Attaching again starts afresh.
    REQUIRE(WindowShadow::Attach(host, 0x808080, 3));
    CHECK(Follows(host, 3));
    CHECK(GetPropA(host, WindowShadow::kProcProperty) == reinterpret_cast<HANDLE>(originalProc));
}

TEST_CASE("attach without a size uses 5")
{
    Host host;
    REQUIRE(WindowShadow::Attach(host, 0x808080, std::nullopt));
    CHECK(reinterpret_cast<uintptr_t>(GetPropA(ShadowOf(host), kShadowSizeProperty)) == 5u);
    CHECK(Follows(host, 5));
}

TEST_CASE("size 0 or less on a host without shadow, or a non-window: false, nothing changed")
{
    Host host;
    const auto originalProc = GetWindowLongPtrW(host, GWLP_WNDPROC);
    for (int32_t size : {0, -1, -100}) {
        CAPTURE(size);
        CHECK_FALSE(WindowShadow::Attach(host, 0x808080, size));
        CHECK(GetPropA(host, WindowShadow::kShadowProperty) == nullptr);
        CHECK(GetPropA(host, WindowShadow::kProcProperty) == nullptr);
        CHECK(GetWindowLongPtrW(host, GWLP_WNDPROC) == originalProc);
    }
    HWND gone = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    CHECK_FALSE(WindowShadow::Attach(gone, 0x808080, 7));
    CHECK_FALSE(WindowShadow::Attach(nullptr, 0x808080, 7));
}

TEST_CASE("a host of zero height gets a shown shadow that is neither moved nor sized")
{
    Host host(true, 100, 100, 300, 115);
    SetWindowLongA(host, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    SetWindowPos(host, nullptr, 100, 100, 300, 0, SWP_NOZORDER | SWP_FRAMECHANGED);
    REQUIRE(WindowShadow::Attach(host, 0x808080, 7));
    HWND shadow = ShadowOf(host);
    CHECK(IsWindowVisible(shadow));
    CHECK(Describe(WindowRect(shadow)) == "(0,0)-(0,0)");
}

TEST_CASE("clicking the host's caption: no flash, the shadow never takes activation")
{
    Host host;
    REQUIRE(WindowShadow::Attach(host, 0x808080, 7));
    HWND shadow = ShadowOf(host);
    ShadowWatch watch(shadow);
    // Something else is in front first, so the click activates the host.
    Host other(true, 500, 400, 200, 100);
    const RECT r = WindowRect(host);
    // Far enough apart in time that no two clicks make a double click.
    for (int i = 0; i < 3; ++i) {
        test::ClickAt({r.left + 40 + 60 * i,
                       r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2});
        // The click has been handled once it has activated the host.
        test::WaitUntil([&] { return GetForegroundWindow() == host.get(); }, 3000);
        CAPTURE(i);
        CHECK(GetActiveWindow() != shadow);
        CHECK(GetForegroundWindow() != shadow);
        CHECK(Follows(host, 7));
        test::BringToForeground(other);
        // The double-click time and a margin: the next click is a click of its own.
        test::PumpFor(GetDoubleClickTime() + 100);
    }
    // A click on the shadow's ring goes through it to what lies below.
    test::ClickAt({r.left - 3, r.top + 40});
    // A click comes back from the X server within milliseconds: a shadow that
    // took it would be active by now.
    test::PumpFor(80);
    CHECK(GetForegroundWindow() != shadow);
    CHECK(watch.hides == 0);
    CHECK(watch.activations == 0);
}

// Wine orders owned popups inconsistently (an owned window may even end up
// below its owner), so only what holds there is checked: through activation
// of another owned window the shadow stays shown, placed and inactive.
TEST_CASE("an owned window of the host: the shadow stays shown, placed and inactive")
{
    Host host;
    REQUIRE(WindowShadow::Attach(host, 0x808080, 7));
    HWND shadow = ShadowOf(host);
    ShadowWatch watch(shadow);
    HWND owned = CreateWindowExW(WS_EX_TOOLWINDOW, kHostClass, L"owned", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                 380, 150, 150, 100, host, nullptr, GetModuleHandleA(nullptr), nullptr);
    const struct {
        const char* step;
        int command;
    } steps[] = {{"owned window activated", -1},
                 {"minimise and restore", SW_MINIMIZE},
                 {"owned window activated", -1},
                 {"maximise and restore", SW_MAXIMIZE},
                 {"host activated", -2}};
    for (const auto& s : steps) {
        CAPTURE(std::string(s.step));
        if (s.command == -1) {
            SetForegroundWindow(owned);
        } else if (s.command == -2) {
            SetForegroundWindow(host);
        } else {
            ShowWindow(host, s.command);
            test::WaitUntil([&] { return !IsWindowVisible(shadow); }, 3000);
            ShowWindow(host, SW_RESTORE);
        }
        // Focus events come back from the X server within milliseconds; an
        // activation of the shadow would come with them.
        test::PumpFor(50);
        test::WaitUntil([&] { return Follows(host, 7); }, 3000);
        CHECK(Follows(host, 7));
        CHECK(GetForegroundWindow() != shadow);
    }
    CHECK(watch.activations == 0);
    DestroyWindow(owned);
}

TEST_CASE("thousands of moves and resizes leave no GDI or USER objects behind")
{
    Host host;
    REQUIRE(WindowShadow::Attach(host, 0x808080, 7));
    // Warm up whatever the first paints allocate once.
    for (int i = 0; i < 20; ++i)
        MoveWindow(host, 100 + i, 100, 300 + i, 115, TRUE);
    test::PumpQueued();
    const DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    const DWORD userBefore = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    for (int i = 0; i < 3000; ++i) {
        if (i % 2)
            MoveWindow(host, 100 + i % 200, 100 + i % 150, 300, 115, TRUE);
        else
            MoveWindow(host, 100, 100, 300 + i % 97, 115 + i % 41, TRUE);
    }
    test::PumpQueued();
    CHECK(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS) == gdiBefore);
    CHECK(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS) == userBefore);
    // Wine's GetGuiResources may not count; leaked handles would exhaust the
    // process's GDI table (16k handles) long before 3000 repaints of four
    // objects each, after which nothing more could be made.
    HDC probe = CreateCompatibleDC(nullptr);
    CHECK(probe != nullptr);
    DeleteDC(probe);
    CHECK(Follows(host, 7));
}

namespace {

// A subclass put on top of whatever a window has: counts the probe message,
// and when the window goes, looks at the given properties once everything
// below it has handled WM_NCDESTROY.
struct OuterSubclass {
    HWND window = nullptr;
    WNDPROC below = nullptr;
    int probes = 0;
    std::vector<std::string> properties;
    std::vector<std::string> leftAtEnd; // the properties still there after WM_NCDESTROY

    static std::vector<OuterSubclass*>& All()
    {
        static std::vector<OuterSubclass*> all;
        return all;
    }
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        OuterSubclass* self = nullptr;
        for (OuterSubclass* each : All())
            if (each->window == window)
                self = each;
        if (message == kProbeMessage)
            ++self->probes;
        const LRESULT result = CallWindowProcW(self->below, window, message, wParam, lParam);
        if (message == WM_NCDESTROY)
            for (const std::string& name : self->properties)
                if (GetPropA(window, name.c_str()))
                    self->leftAtEnd.push_back(name);
        return result;
    }
    OuterSubclass(HWND subclassed, std::vector<std::string> watched)
        : window(subclassed), properties(std::move(watched))
    {
        All().push_back(this);
        below = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OuterSubclass::Proc)));
    }
    void Remove()
    {
        if (IsWindow(window))
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(below));
    }
    ~OuterSubclass()
    {
        Remove();
        auto& all = All();
        all.erase(std::find(all.begin(), all.end(), this));
    }
};

std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += name + " ";
    return text;
}

// The GDI objects the shadow keeps between repaints.
struct KeptObjects {
    HDC dc = nullptr;
    HGDIOBJ bitmap = nullptr;
};
KeptObjects KeptObjectsOf(HWND shadow)
{
    KeptObjects kept;
    if (const ShadowBitmap* bitmap = WindowShadow::KeptBitmapOf(shadow)) {
        kept.dc = bitmap->Dc();
        kept.bitmap = GetCurrentObject(kept.dc, OBJ_BITMAP);
    }
    return kept;
}

} // namespace

TEST_CASE("a size beyond 150 is refused and leaves the shadow as it was")
{
    Host host;
    const auto originalProc = GetWindowLongPtrW(host, GWLP_WNDPROC);
    for (int32_t size : {151, 1000, 0x40000000, INT32_MAX}) {
        CAPTURE(size);
        CHECK_FALSE(WindowShadow::Attach(host, 0x808080, size));
        CHECK(GetPropA(host, WindowShadow::kShadowProperty) == nullptr);
        CHECK(GetWindowLongPtrW(host, GWLP_WNDPROC) == originalProc);
    }
    REQUIRE(WindowShadow::Attach(host, 0x808080, 7));
    HWND shadow = ShadowOf(host);
    CHECK_FALSE(WindowShadow::Attach(host, 0x123456, 151));
    CHECK(ShadowOf(host) == shadow);
    CHECK(reinterpret_cast<uintptr_t>(GetPropA(shadow, kShadowSizeProperty)) == 7u);
    CHECK(reinterpret_cast<uintptr_t>(GetPropA(shadow, kShadowColorProperty)) == 0x808080u);
    CHECK(Follows(host, 7));
    // The deepest accepted size is placed like any other.
    REQUIRE(WindowShadow::Attach(host, 0x808080, 150));
    CHECK(Follows(host, 150));
}

TEST_CASE("destroying the host removes the properties on it and on its shadow and frees the kept bitmap")
{
    test::StartGdiplusOnce();
    RegisterHostClass();
    // Destroyed by the test itself rather than by a Host at the end.
    HWND host = CreateWindowExW(0, kHostClass, L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 115,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    REQUIRE(host != nullptr);
    REQUIRE(WindowShadow::Attach(host, 0x808080, 7));
    HWND shadow = ShadowOf(host);
    const KeptObjects kept = KeptObjectsOf(shadow);
    REQUIRE(GetObjectType(kept.dc) == OBJ_MEMDC);
    REQUIRE(GetObjectType(kept.bitmap) == OBJ_BITMAP);

    OuterSubclass onHost(host, {WindowShadow::kShadowProperty, WindowShadow::kProcProperty});
    OuterSubclass onShadow(shadow, {kShadowColorProperty, kShadowSizeProperty});

    DestroyWindow(host);
    test::WaitUntil([&] { return !IsWindow(shadow); }, 3000);
    CHECK_FALSE(IsWindow(shadow));
    CAPTURE(Joined(onHost.leftAtEnd));
    CHECK(onHost.leftAtEnd.empty());
    CAPTURE(Joined(onShadow.leftAtEnd));
    CHECK(onShadow.leftAtEnd.empty());
    CHECK(GetObjectType(kept.dc) == 0);
    CHECK(GetObjectType(kept.bitmap) == 0);
}

TEST_CASE("detaching frees the kept bitmap")
{
    Host host;
    REQUIRE(WindowShadow::Attach(host, 0x808080, 7));
    MoveWindow(host, 120, 110, 500, 300, TRUE); // a larger picture: the kept bitmap grows
    const KeptObjects kept = KeptObjectsOf(ShadowOf(host));
    REQUIRE(GetObjectType(kept.dc) == OBJ_MEMDC);
    REQUIRE(GetObjectType(kept.bitmap) == OBJ_BITMAP);
    CHECK_FALSE(WindowShadow::Attach(host, 0x808080, 0));
    CHECK(GetObjectType(kept.dc) == 0);
    CHECK(GetObjectType(kept.bitmap) == 0);
}

TEST_CASE("detaching under a later subclass keeps that subclass and the chain below it")
{
    Host host;
    const auto originalProc = GetWindowLongPtrW(host, GWLP_WNDPROC);
    REQUIRE(WindowShadow::Attach(host, 0x808080, 7));
    HWND shadow = ShadowOf(host);
    OuterSubclass outer(host, {});

    CHECK_FALSE(WindowShadow::Attach(host, 0x808080, 0));
    CHECK_FALSE(IsWindow(shadow));
    CHECK(ShadowOf(host) == nullptr);
    CHECK(GetWindowLongPtrW(host, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&OuterSubclass::Proc));
    hostProcProbes = 0;
    SendMessageA(host, kProbeMessage, 0, 0);
    CHECK(outer.probes == 1);
    CHECK(hostProcProbes == 1);
    MoveWindow(host, 150, 120, 320, 130, TRUE);
    CHECK(ShadowOf(host) == nullptr);

    // Attached again while ours is still in the chain: not subclassed twice.
    REQUIRE(WindowShadow::Attach(host, 0x808080, 5));
    CHECK(Follows(host, 5));
    CHECK(GetWindowLongPtrW(host, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&OuterSubclass::Proc));
    SendMessageA(host, kProbeMessage, 0, 0);
    CHECK(outer.probes == 2);
    CHECK(hostProcProbes == 2);

    // Once the later subclass is gone, detaching gives the host its own
    // procedure back.
    outer.Remove();
    CHECK_FALSE(WindowShadow::Attach(host, 0x808080, 0));
    CHECK(GetWindowLongPtrW(host, GWLP_WNDPROC) == originalProc);
    CHECK(GetPropA(host, WindowShadow::kProcProperty) == nullptr);
}

TEST_CASE("a host procedure property rewritten by another program is not called")
{
    Host host;
    REQUIRE(WindowShadow::Attach(host, 0x808080, 7));
    const HANDLE saved = GetPropA(host, WindowShadow::kProcProperty);
    REQUIRE(saved != nullptr);
    // Any program can set the property; an address there would be called as
    // the host's own procedure.
    REQUIRE(SetPropA(host, WindowShadow::kProcProperty, reinterpret_cast<HANDLE>(16)));
    hostProcProbes = 0;
    SendMessageA(host, kProbeMessage, 0, 0);
    CHECK(hostProcProbes == 1);
    MoveWindow(host, 130, 120, 300, 115, TRUE);
    CHECK(Follows(host, 7));
    SetPropA(host, WindowShadow::kProcProperty, saved);
}

TEST_CASE("a shadow property naming another window of the program: that window's data is left alone")
{
    Host host;
    REQUIRE(WindowShadow::Attach(host, 0x808080, 7));
    HWND shadow = ShadowOf(host);
    // Any program can set the property. This window keeps data of its own
    // where a shadow window keeps its picture.
    HWND other =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    REQUIRE(other != nullptr);
    std::vector<unsigned char> data(sizeof(ShadowBitmap) + 64, 0);
    SetWindowLongPtrW(other, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data.data()));
    SetPropA(host, WindowShadow::kShadowProperty, other);

    MoveWindow(host, 130, 120, 320, 130, TRUE); // placed and painted at a new size
    hostProcProbes = 0;
    SendMessageA(host, kProbeMessage, 0, 0);
    CHECK(hostProcProbes == 1);
    CHECK(std::count(data.begin(), data.end(), 0) == static_cast<ptrdiff_t>(data.size()));
    CHECK(WindowShadow::KeptBitmapOf(other) == nullptr);

    // The property put back, the shadow follows again.
    SetPropA(host, WindowShadow::kShadowProperty, shadow);
    MoveWindow(host, 100, 100, 300, 115, TRUE);
    CHECK(Follows(host, 7));
    DestroyWindow(other);
}

TEST_CASE("WM_DPICHANGED: the shadow is as deep as its size at the host's new DPI, rings and frames alike")
{
    const struct {
        COLORREF color;
        int32_t size;
    } shadows[] = {{0x808080, 7}, {0, 5}, {0, 10}};
    // The program makes the holders of the built-in frames at start-up.
    if (!ShadowImage5)
        ShadowImage5 = new GdipImage;
    if (!ShadowImage10)
        ShadowImage10 = new GdipImage;
    for (const auto& shadowKind : shadows) {
        CAPTURE(shadowKind.size);
        Host host;
        REQUIRE(WindowShadow::Attach(host, shadowKind.color, shadowKind.size));
        HWND shadow = ShadowOf(host);
        // The host's own procedure takes no suggested rectangle: the shadow
        // follows the DPI even so.
        for (UINT dpi : {144u, 120u, 192u, 96u}) {
            CAPTURE(dpi);
            const int depth = MulDiv(shadowKind.size, static_cast<int>(dpi), 96);
            RECT suggested = {200, 150, 200 + MulDiv(300, dpi, 96), 150 + MulDiv(115, dpi, 96)};
            SendMessageA(host, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
            CAPTURE(Describe(WindowRect(shadow)));
            CHECK(Follows(host, depth));
            CHECK(reinterpret_cast<uintptr_t>(GetPropA(shadow, "Rezev.WndShadow.Size")) ==
                  static_cast<uintptr_t>(shadowKind.size));
            // Later moves and resizes keep that depth.
            MoveWindow(host, 150, 120, 420, 200, TRUE);
            CHECK(Follows(host, depth));
            // The picture: drawn up to the host, nothing where the host is.
            const ShadowBitmap* kept = WindowShadow::KeptBitmapOf(shadow);
            REQUIRE(kept != nullptr);
            const RECT s = WindowRect(shadow);
            const int height = s.bottom - s.top;
            GdiFlush();
            DIBSECTION dib{};
            REQUIRE(GetObjectA(GetCurrentObject(kept->Dc(), OBJ_BITMAP), sizeof(dib), &dib) == sizeof(dib));
            const auto* bits = static_cast<const uint32_t*>(dib.dsBm.bmBits);
            auto alpha = [&](int x, int y) {
                return bits[static_cast<size_t>(dib.dsBm.bmHeight - 1 - y) * dib.dsBm.bmWidth + x] >> 24;
            };
            CHECK(alpha(depth - 1, height / 2) > 90);
            CHECK(alpha(depth, height / 2) == 0u);
        }
        CHECK(Follows(host, shadowKind.size));
    }
}

TEST_CASE("a shadow made for a host takes the host's DPI")
{
    Host host;
    REQUIRE(WindowShadow::Attach(host, 0x808080, 7));
    HDC screen = GetDC(nullptr);
    const int systemDpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    CHECK(reinterpret_cast<uintptr_t>(GetPropA(ShadowOf(host), "Rezev.WndShadow.Dpi")) ==
          static_cast<uintptr_t>(systemDpi));
    CHECK(Follows(host, MulDiv(7, systemDpi, 96)));
    // A later attach keeps the DPI the host last told.
    RECT suggested = WindowRect(host);
    SendMessageA(host, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
    REQUIRE(WindowShadow::Attach(host, 0x808080, 6));
    CHECK(Follows(host, 12));
    // Detaching removes it with the others.
    HWND shadow = ShadowOf(host);
    CHECK_FALSE(WindowShadow::Attach(host, 0x808080, 0));
    CHECK_FALSE(IsWindow(shadow));
}

TEST_CASE(
    "the shadow and its picture stay within what the largest scale needs, whatever the host or anyone says")
{
    Host host;
    REQUIRE(WindowShadow::Attach(host, 0x808080, 7));
    HWND shadow = ShadowOf(host);
    const int systemDpi = static_cast<int>(reinterpret_cast<uintptr_t>(GetPropA(shadow, kShadowDpiProperty)));
    REQUIRE(systemDpi > 0);
    // Around all screens, the deepest shadow at 500 %.
    const int deepest = MulDiv(kMaxShadowSize, 480, 96);
    const int widest = GetSystemMetrics(SM_CXVIRTUALSCREEN) + 2 * deepest;
    const int highest = GetSystemMetrics(SM_CYVIRTUALSCREEN) + 2 * deepest;
    struct Case {
        const char* what;
        std::function<void()> make;
        int depth; // 0: too large a host to have a shadow drawn
    };
    const Case cases[] = {
        {"WM_DPICHANGED with 4000 DPI",
         [&] {
             RECT suggested = WindowRect(host);
             SendMessageA(host, WM_DPICHANGED, MAKEWPARAM(4000, 4000), reinterpret_cast<LPARAM>(&suggested));
         },
         MulDiv(7, 480, 96)},
        {"WM_DPICHANGED with 1 DPI",
         [&] {
             RECT suggested = WindowRect(host);
             SendMessageA(host, WM_DPICHANGED, MAKEWPARAM(1, 1), reinterpret_cast<LPARAM>(&suggested));
         },
         7},
        // Any program can set a window's properties.
        {"a DPI property of 4000",
         [&] {
             SetPropA(shadow, kShadowDpiProperty, reinterpret_cast<HANDLE>(4000));
             MoveWindow(host, 100, 100, 310, 120, TRUE);
         },
         MulDiv(7, 480, 96)},
        {"a size property of a million",
         [&] {
             SetPropA(shadow, kShadowDpiProperty,
                      reinterpret_cast<HANDLE>(static_cast<uintptr_t>(systemDpi)));
             SetPropA(shadow, kShadowSizeProperty, reinterpret_cast<HANDLE>(1000000));
             MoveWindow(host, 100, 100, 300, 115, TRUE);
         },
         MulDiv(kMaxShadowSize, systemDpi, 96)},
        {"a host larger than all screens together",
         [&] {
             SetPropA(shadow, kShadowSizeProperty, reinterpret_cast<HANDLE>(7));
             // A popup keeps the size it is given; a framed window is held to the screen's.
             SetWindowLongA(host, GWL_STYLE, WS_POPUP | WS_VISIBLE);
             SetWindowPos(host, nullptr, 0, 0, 20000, 20000,
                          SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
         },
         0},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        c.make();
        test::PumpQueued();
        CAPTURE(Describe(WindowRect(host)));
        CAPTURE(Describe(WindowRect(shadow)));
        if (c.depth > 0)
            CHECK(Follows(host, c.depth));
        const ShadowBitmap* kept = WindowShadow::KeptBitmapOf(shadow);
        REQUIRE(kept != nullptr);
        BITMAP picture{};
        REQUIRE(GetObjectA(GetCurrentObject(kept->Dc(), OBJ_BITMAP), sizeof(picture), &picture) ==
                sizeof(picture));
        CHECK(picture.bmWidth <= widest);
        CHECK(picture.bmHeight <= highest);
    }
}
