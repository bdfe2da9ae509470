// pictures --out FILE [--attach PID | --high-contrast] [--corner]
// Makes a README picture of the program's main window as a compositing
// Windows desktop shows it, where Wine on Xvfb shows layered windows without
// blending: the desktop's colour, the window's own pixels (captured from the
// screen as the program runs) blended at its opacity, and its shadow as the
// program's own shadow painter draws it for the window's size and DPI,
// blended per pixel.
//   --attach PID     the window of that running program (else the program
//                    beside this tool is started, and ended afterwards)
//   --high-contrast  the program's window code and skin library run in this
//                    process, told that high contrast is on and given the
//                    system colours of "High Contrast Black" (Wine cannot
//                    switch high contrast on)
//   --corner         the caption's and the shadow's top left corner, twice
//                    as large, in place of the whole window
// Prints "frame: LEFT TOP WIDTH HEIGHT", the screen pixels pictured (before
// enlarging). Exit code 0 when written, 1 when no picture could be made, 2
// for wrong arguments.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/MainWindow.h"
#include "app/Startup.h"
#include "app/SystemLook.h"
#include "appearance/ShadowPainting.h"
#include "appearance/SkinEngine.h"
#include "appearance/WindowShadow.h"
#include "common/Dpi.h"
#include "common/Owner.h"
#include "loader/InMemoryLibrary.h"
#include "resources/skin/SkinData.h"
#include "tools/pictures/Compositing.h"

namespace {

// Dispatches this thread's messages for ms: the window may be this process's own.
void PumpFor(DWORD ms)
{
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    } while (GetTickCount() - start < ms);
}

template <typename Condition> bool WaitFor(Condition condition, DWORD ms)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start >= ms)
            return false;
        PumpFor(20);
    }
    return true;
}

Picture CaptureScreen(const RECT& rect)
{
    Picture picture;
    picture.width = rect.right - rect.left;
    picture.height = rect.bottom - rect.top;
    if (picture.width <= 0 || picture.height <= 0)
        return Picture();
    WindowDc screen(nullptr);
    MemoryDc memory(CreateCompatibleDC(screen.get()));
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    GdiBitmap bitmap(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!memory || !bitmap || !bits)
        return Picture();
    {
        SelectedObject selected(memory.get(), bitmap.get());
        BitBlt(memory.get(), 0, 0, picture.width, picture.height, screen.get(), rect.left, rect.top, SRCCOPY);
        GdiFlush();
    }
    const auto* pixels = static_cast<const uint32_t*>(bits);
    picture.pixels.assign(pixels, pixels + static_cast<size_t>(picture.width) * picture.height);
    for (uint32_t& pixel : picture.pixels)
        pixel &= 0xFFFFFF;
    return picture;
}

// What the program's shadow painter draws for the shadow window's look at its
// size: premultiplied pixels, rows from the top.
Picture PaintedShadow(HWND shadow)
{
    RECT rect;
    GetWindowRect(shadow, &rect);
    const ShadowLook look = ReadShadowLook(shadow);
    Picture picture;
    ShadowBitmap painter;
    if (!painter.Paint(rect.right - rect.left, rect.bottom - rect.top, look.color, look.size, look.dpi))
        return picture;
    GdiFlush();
    DIBSECTION section = {};
    if (GetObjectW(GetCurrentObject(painter.Dc(), OBJ_BITMAP), sizeof(section), &section) !=
            sizeof(section) ||
        !section.dsBm.bmBits)
        return picture;
    picture.width = rect.right - rect.left;
    picture.height = rect.bottom - rect.top;
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    const auto* bits = static_cast<const uint8_t*>(section.dsBm.bmBits);
    const int32_t rows = section.dsBm.bmHeight;
    const bool bottomUp = section.dsBmih.biHeight > 0;
    for (int32_t y = 0; y < picture.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(
            bits + static_cast<size_t>(bottomUp ? rows - 1 - y : y) * section.dsBm.bmWidthBytes);
        for (int32_t x = 0; x < picture.width; ++x)
            picture.pixels[static_cast<size_t>(y) * picture.width + x] = row[x];
    }
    return picture;
}

bool WritePng(const Picture& picture, const wchar_t* path)
{
    // GDI+'s PNG encoder.
    const CLSID png = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    Gdiplus::Bitmap bitmap(picture.width, picture.height, picture.width * 4, PixelFormat32bppRGB,
                           reinterpret_cast<BYTE*>(const_cast<uint32_t*>(picture.pixels.data())));
    return bitmap.Save(path, &png, nullptr) == Gdiplus::Ok;
}

// High contrast told to the skin library: its one question to the system about it.
BOOL WINAPI HighContrastParameters(UINT action, UINT parameter, PVOID value, UINT update)
{
    const BOOL answered = SystemParametersInfoA(action, parameter, value, update);
    if (action == SPI_GETHIGHCONTRAST && value)
        static_cast<HIGHCONTRASTA*>(value)->dwFlags |= HCF_HIGHCONTRASTON;
    return action == SPI_GETHIGHCONTRAST && value ? TRUE : answered;
}

uint32_t __stdcall HighContrastImports(uint32_t library, uint32_t function, uint32_t)
{
    const auto* libraryName = reinterpret_cast<const char*>(library);
    const auto* functionName = reinterpret_cast<const char*>(function);
    if (lstrcmpiA(libraryName, "user32.dll") == 0 && lstrcmpA(functionName, "SystemParametersInfoA") == 0)
        return reinterpret_cast<uint32_t>(&HighContrastParameters);
    return 0;
}

// Windows 10's "High Contrast Black", for the elements the skin paints in.
const int kSchemeElements[] = {
    COLOR_ACTIVECAPTION, COLOR_CAPTIONTEXT, COLOR_INACTIVECAPTION, COLOR_INACTIVECAPTIONTEXT, COLOR_WINDOW,
    COLOR_WINDOWTEXT,    COLOR_BTNFACE,     COLOR_BTNTEXT,         COLOR_HIGHLIGHT,           COLOR_GRAYTEXT};
const COLORREF kSchemeColors[] = {RGB(0, 0, 0),      RGB(255, 255, 255), RGB(0, 0, 0), RGB(63, 242, 63),
                                  RGB(0, 0, 0),      RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 255, 255),
                                  RGB(26, 235, 255), RGB(63, 242, 63)};
constexpr int kSchemeCount = sizeof(kSchemeElements) / sizeof(kSchemeElements[0]);

// The system's colours of those elements, put back when this goes.
class SchemeApplied final {
public:
    SchemeApplied()
    {
        for (int i = 0; i < kSchemeCount; ++i)
            before_[i] = GetSysColor(kSchemeElements[i]);
        SetSysColors(kSchemeCount, kSchemeElements, kSchemeColors);
    }
    ~SchemeApplied() { SetSysColors(kSchemeCount, kSchemeElements, before_); }
    SchemeApplied(const SchemeApplied&) = delete;
    SchemeApplied& operator=(const SchemeApplied&) = delete;

private:
    COLORREF before_[kSchemeCount] = {};
};

void DressForHighContrast(HWND window)
{
    Dress(window, ChooseAppearance(SystemLook{false, true}, std::nullopt, std::nullopt));
}

struct ProcessWindow {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindMainWindow(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<ProcessWindow*>(parameter);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (processId != search->processId || !IsWindowVisible(window) ||
        lstrcmpW(className, MainWindow::kClassName) != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

HWND MainWindowOf(DWORD processId)
{
    ProcessWindow search = {processId, nullptr};
    WaitFor(
        [&] {
            EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        30000);
    return search.found;
}

// The program beside this tool, started; ended when this goes.
class StartedProgram final {
public:
    StartedProgram()
    {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring program = path;
        program = program.substr(0, program.find_last_of(L'\\') + 1) + L"Tamvoril.exe";
        std::wstring commandLine = L"\"" + program + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info = {};
        if (CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &info)) {
            process_.reset(info.hProcess);
            KernelHandle thread(info.hThread);
            id_ = info.dwProcessId;
        }
    }
    ~StartedProgram()
    {
        if (HWND window = id_ ? MainWindowOf(id_) : nullptr)
            PostMessageW(window, WM_CLOSE, 0, 0);
        if (process_ && WaitForSingleObject(process_.get(), 10000) != WAIT_OBJECT_0)
            TerminateProcess(process_.get(), 1);
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;
    DWORD Id() const { return id_; }

private:
    KernelHandle process_;
    DWORD id_ = 0;
};

int Usage()
{
    std::fprintf(stderr, "usage: pictures --out FILE [--attach PID | --high-contrast] [--corner]\n");
    return 2;
}

int MakePicture(HWND window, const std::wstring& out, bool corner)
{
    // Painted, in front and lit as active, nothing under the pointer, and the
    // same on the screen twice over. A highlight the pointer leaves behind
    // clears only at the window's next hover check.
    SetForegroundWindow(window);
    WaitFor([&] { return GetForegroundWindow() == window; }, 5000);
    SetCursorPos(5, 5);
    UINT hoverMs = 400;
    SystemParametersInfoW(SPI_GETMOUSEHOVERTIME, 0, &hoverMs, 0);
    PumpFor(hoverMs + 300);
    RECT rect;
    Picture own;
    WaitFor(
        [&] {
            GetWindowRect(window, &rect);
            Picture first = CaptureScreen(rect);
            PumpFor(300);
            own = CaptureScreen(rect);
            return !own.pixels.empty() && own.pixels == first.pixels;
        },
        10000);
    if (own.pixels.empty()) {
        std::fprintf(stderr, "pictures: the window could not be captured\n");
        return 1;
    }

    Layers layers = {};
    layers.desktop = PixelOf(GetSysColor(COLOR_DESKTOP));
    layers.window = own;
    layers.windowLeft = rect.left;
    layers.windowTop = rect.top;
    BYTE opacity = 255;
    DWORD flags = 0;
    if (!GetLayeredWindowAttributes(window, nullptr, &opacity, &flags) || !(flags & LWA_ALPHA))
        opacity = 255;
    layers.opacity = opacity;
    HWND shadow = static_cast<HWND>(GetPropA(window, WindowShadow::kShadowProperty));
    if (shadow && IsWindowVisible(shadow)) {
        RECT around;
        GetWindowRect(shadow, &around);
        layers.shadow = PaintedShadow(shadow);
        layers.shadowLeft = around.left;
        layers.shadowTop = around.top;
    }

    const int dpi = static_cast<int>(WindowDpi(window));
    auto scaled = [&](int length) { return MulDiv(length, dpi, 96); };
    // The README's framing: the window with its shadow and some desktop around it.
    RECT frame = {rect.left - scaled(40), rect.top - scaled(37), rect.right + scaled(40),
                  rect.bottom + scaled(38)};
    if (corner)
        frame = {rect.left - scaled(24), rect.top - scaled(24), rect.left + scaled(160),
                 rect.top + scaled(40)};
    Picture picture =
        Composite(layers, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
    if (corner)
        picture = Enlarged(picture, 2);
    if (!WritePng(picture, out.c_str())) {
        std::fprintf(stderr, "pictures: the picture could not be written\n");
        return 1;
    }
    std::printf("frame: %ld %ld %ld %ld\n", frame.left, frame.top, frame.right - frame.left,
                frame.bottom - frame.top);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::wstring out;
    DWORD attach = 0;
    bool highContrast = false, corner = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if (argument == L"--out" && i + 1 < argc)
            out = argv[++i];
        else if (argument == L"--attach" && i + 1 < argc)
            attach = std::wcstoul(argv[++i], nullptr, 10);
        else if (argument == L"--high-contrast")
            highContrast = true;
        else if (argument == L"--corner")
            corner = true;
        else
            return Usage();
    }
    if (out.empty() || (attach && highContrast))
        return Usage();

    CreateGlobals();
    StartGdiplus();
    if (attach) {
        HWND window = MainWindowOf(attach);
        return window ? MakePicture(window, out, corner) : 1;
    }
    if (highContrast) {
        if (!SkinLibrary->Load(&SkinLibraryImage, HighContrastImports, 0)) {
            std::fprintf(stderr, "pictures: the skin library could not be loaded\n");
            return 1;
        }
        SchemeApplied scheme;
        HWND window = MainWindow::Create(DressForHighContrast);
        const int code = window ? MakePicture(window, out, corner) : 1;
        DestroyWindow(window);
        return code;
    }
    StartedProgram program;
    HWND window = program.Id() ? MainWindowOf(program.Id()) : nullptr;
    return window ? MakePicture(window, out, corner) : 1;
}
