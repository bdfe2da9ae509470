// What the tests share: finding the built binaries, starting real processes
// in scratch folders, and waiting for their windows.
#pragma once

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Owner.h"
#include "common/WideText.h"

namespace test {

// The tests' texts and paths are UTF-8, whatever the system's code page; the
// system gets them in UTF-16.
WideString Wide(const std::string& utf8);
std::string Utf8(std::wstring_view wide);

// Folder of the running test executable; the program and tools lie beside it.
std::string BinDir();
std::string ProgramPath(); // the built Tamvoril.exe

// A fresh, empty folder under the prefix's temporary folder, removed with all
// it holds when its owner goes. What runs from it must have ended by then:
// declare processes after the folder, so that they are dropped first.
class ScratchFolder final {
public:
    explicit ScratchFolder(const std::string& hint);
    ScratchFolder(ScratchFolder&& other) noexcept;
    ScratchFolder& operator=(ScratchFolder&& other) noexcept;
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();
    // Empty when no folder could be made.
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};
// Scratch folders in the prefix's temporary folder now, of any test process.
std::vector<std::string> ScratchFoldersPresent();
// Deletes folder and everything below it; true when it is gone. Retries for a
// while, since a process that has just ended may hold its file a moment longer.
bool RemoveFolderTree(const std::string& folder);

// Copies the built program into folder under fileName; returns the new path.
std::string CopyProgramTo(const std::string& folder, const std::string& fileName = "Tamvoril.exe");
// Copies binFileName from the bin folder into folder, under fileName when one
// is given; returns the new path, empty when it could not be copied.
std::string CopyFromBin(const std::string& binFileName, const std::string& folder,
                        const std::string& fileName = "");
bool FileExists(const std::string& path);
// Whole content of a file, empty when it does not exist.
std::string ReadFile(const std::string& path);

// A started process; ended (TerminateProcess) if still running when dropped.
class Process final {
public:
    Process() = default;
    Process(Process&&) = default;
    Process& operator=(Process&&) = default;
    ~Process();

    bool Start(const std::string& exePath, const std::string& arguments = "", const std::string& folder = "");
    bool Running() const;
    // Waits up to ms for the end; returns the exit code, or STILL_ACTIVE.
    DWORD Wait(DWORD ms);
    void Kill();
    DWORD Id() const { return id_; }
    HANDLE Handle() const { return process_.get(); }

private:
    KernelHandle process_;
    DWORD id_ = 0;
};

// Runs commandLine with its standard output and error read into output;
// its exit code, ~0 when it could not be started or ran past timeoutMs.
unsigned long RunAndCapture(const std::string& commandLine, std::string& output, DWORD timeoutMs = 60000);

// Polls until condition holds or ms pass, pumping this thread's messages.
bool WaitUntil(const std::function<bool()>& condition, DWORD ms);
// Pumps this thread's messages for ms: only where a test shows that nothing
// happens in that time, or paces real input.
void PumpFor(DWORD ms);
// Dispatches the messages queued for this thread now, waiting for nothing.
void PumpQueued();

// First top-level window of processId with this class (any class when null);
// visibleOnly skips hidden ones. 0 when none.
HWND FindTopWindow(DWORD processId, const wchar_t* className, bool visibleOnly);
HWND WaitForTopWindow(DWORD processId, const wchar_t* className, DWORD ms);

std::string WindowText(HWND window);
std::string ClassName(HWND window);

// A copy of the program started in a scratch folder of its own, with its main
// window found once it is visible. The process is ended before
// the folder is removed.
struct RunningProgram {
    ScratchFolder folder;
    Process process;
    HWND window = nullptr;
};
// Copies the program into a fresh folder and starts it there; window is 0
// when no main window showed up in time.
RunningProgram StartProgram(const std::string& hint);

// Colours of the screen pixels of rect (screen coordinates), row by row.
struct ScreenPixels {
    RECT rect = {};
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const // screen coordinates
    {
        return pixels[(y - rect.top) * (rect.right - rect.left) + (x - rect.left)];
    }
};
ScreenPixels CaptureScreen(const RECT& rect);

// The pixels that differ between two pictures of the same place (pixels in
// the same order); -1 when they are of different sizes or empty.
template <typename Pixels> int DifferentPixels(const Pixels& a, const Pixels& b)
{
    if (a.size() != b.size() || a.empty())
        return -1;
    int count = 0;
    for (size_t i = 0; i < a.size(); ++i)
        count += a[i] != b[i] ? 1 : 0;
    return count;
}

// GDI objects this process holds now, or -1 when they cannot be counted.
// GetGuiResources answers 0 here, so this counts the live entries of the
// process's table of GDI handles, which its environment block points to.
int GdiObjectCount();

// The pixel size of icon's image; 0 x 0 when icon is not a live icon.
SIZE IconSize(HICON icon);
// True while icon is a live icon handle.
bool IconAlive(HICON icon);

// The user's app mode, AppsUseLightTheme under HKCU\...\Themes\Personalize
// (0 dark, 1 light, missing light), for as long as the owner lives; then
// what was there before comes back. A key it has to make is volatile, so
// that not even a test killed halfway can leave it behind for the next
// start of the prefix. Tests that use it must hold the desktop lock: every
// program started meanwhile sees the mode.
class AppModeSetting final {
public:
    AppModeSetting();
    AppModeSetting(const AppModeSetting&) = delete;
    AppModeSetting& operator=(const AppModeSetting&) = delete;
    ~AppModeSetting();
    // A value to write, or none to remove it; true when done.
    bool Set(std::optional<DWORD> value);

private:
    bool madeKey_ = false;
    std::optional<DWORD> before_;
};

// Tells every top-level window that a setting changed, as the system does.
void BroadcastSettingChange(WPARAM action, const char* area);

// Makes window the foreground window and waits until it is.
bool BringToForeground(HWND window);
// Presses and releases virtual keys through the system's input queue
// (modifiers first, in order, released in reverse).
void PressKeys(std::initializer_list<WORD> keys);

// Puts the pointer in the screen's top left corner, away from the windows
// the tests show, and waits until a highlight it leaves behind has cleared:
// the system tells a window that the pointer has left only at its next
// hover check.
void MovePointerAway();

// Left clicks at a point of the screen, sent as one input. Each press and
// release carries the point itself: a click without a move lands wherever
// the pointer is when it is handled, and the X server may have moved it
// since (seen here after other tests' pointer moves).
void ClickAt(POINT at, int clickCount = 1);

} // namespace test
