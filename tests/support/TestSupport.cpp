/*
 * Shared helpers for the program tests. They convert strings, find files beside the test binary,
 * and make scratch folders that are removed recursively with retries. They start child processes
 * or run them with captured output, pump this thread's messages while waiting, and find windows by
 * process and class. Other helpers capture the screen, count GDI objects through the shared handle
 * table, save and restore the app-mode registry value, and send synthetic keyboard and mouse
 * input.
 */
#include "app/MainWindow.h"
#include "tests/support/TestSupport.h"

#include "common/Dib.h"

#include <winternl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace test {

WideString Wide(const std::string& utf8)
{
    // An empty input returns at once, because a zero length would make the conversion call fail.
    if (utf8.empty())
        return WideString();
    // The first call sizes the result with no buffer; the second fills it.
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    WideString wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], count);
    return wide;
}

std::string Utf8(std::wstring_view wide)
{
    if (wide.empty())
        return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], length, nullptr,
                        nullptr);
    return utf8;
}

std::string BinDir()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::string s = Utf8(path);
    // Everything before the last backslash; with no backslash, npos keeps the whole path.
    return s.substr(0, s.find_last_of('\\'));
}

std::string ProgramPath() { return BinDir() + "\\Tamvoril.exe"; }

namespace {

// Shared with ScratchFoldersPresent, so tests can find folders that were left behind.
const char ScratchPrefix[] = "tamvoril-";

std::string TempFolder()
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The temp path ends in a backslash, so names are appended to it directly.
    return Utf8(temp);
}

bool IsDots(const wchar_t* name) { return lstrcmpW(name, L".") == 0 || lstrcmpW(name, L"..") == 0; }

// One pass over the tree, deepest entries first; true when folder is gone.
bool RemoveTreeOnce(const std::string& folder)
{
    WIN32_FIND_DATAW entry = {};
    FindHandle search(FindFirstFileW(Wide(folder + "\\*").c_str(), &entry));
    // A failed search skips the loop, and the folder's own removal below is still tried.
    for (bool more = bool(search); more; more = FindNextFileW(search.get(), &entry) != FALSE) {
        if (IsDots(entry.cFileName))
            continue;
        const WideString path = Wide(folder + "\\" + Utf8(entry.cFileName));
        const bool directory = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // A link to a folder goes, never what it points to.
        if (directory && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            // The result is ignored here; whether the folder went is judged only by the existence
            // check at the end.
            RemoveTreeOnce(Utf8(path));
            continue;
        }
        // Clearing attributes first lets read-only entries be deleted.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (directory)
            RemoveDirectoryW(path.c_str());
        else
            DeleteFileW(path.c_str());
    }
    // The search handle is closed before the folder is removed, so no open search remains on it.
    search.reset();
    SetFileAttributesW(Wide(folder).c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(Wide(folder).c_str());
    return !FileExists(folder);
}

} // namespace

ScratchFolder::ScratchFolder(const std::string& hint)
{
    const std::string temp = TempFolder();
    // One serial for the whole process, together with the process id, makes names like
    // "<temp>tamvoril-pictures-1234-1"; a taken name moves on to the next serial, while any other
    // error leaves path_ empty.
    static unsigned serial = 0;
    for (;;) {
        std::string folder = temp + ScratchPrefix + hint + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++serial);
        if (CreateDirectoryW(Wide(folder).c_str(), nullptr)) {
            path_ = folder;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return;
    }
}

// The moved-from object gets an empty path, so its destructor removes nothing.
ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept
    : path_(std::exchange(other.path_, std::string()))
{
}

ScratchFolder& ScratchFolder::operator=(ScratchFolder&& other) noexcept
{
    if (this != &other) {
        // A folder already held is removed before the other's is taken over.
        if (!path_.empty())
            RemoveFolderTree(path_);
        path_ = std::exchange(other.path_, std::string());
    }
    return *this;
}

ScratchFolder::~ScratchFolder()
{
    // Failure is only reported on stderr; nothing is thrown.
    if (!path_.empty() && !RemoveFolderTree(path_))
        fprintf(stderr, "scratch folder left behind: %s\n", path_.c_str());
}

std::vector<std::string> ScratchFoldersPresent()
{
    std::vector<std::string> folders;
    const std::string temp = TempFolder();
    WIN32_FIND_DATAW entry = {};
    // Only directories directly under the temp folder whose names start with the prefix are
    // collected.
    FindHandle search(FindFirstFileW(Wide(temp + ScratchPrefix + "*").c_str(), &entry));
    for (bool more = bool(search); more; more = FindNextFileW(search.get(), &entry) != FALSE)
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            folders.push_back(temp + Utf8(entry.cFileName));
    return folders;
}

bool RemoveFolderTree(const std::string& folder)
{
    const DWORD start = GetTickCount();
    // Passes are retried every 100 ms until one succeeds or 10 s have passed; unsigned tick
    // subtraction stays right across a wrap.
    while (!RemoveTreeOnce(folder)) {
        if (GetTickCount() - start >= 10000)
            return false;
        Sleep(100);
    }
    return true;
}

std::string CopyProgramTo(const std::string& folder, const std::string& fileName)
{
    std::string target = folder + "\\" + fileName;
    // FALSE lets the copy overwrite an existing target; failure gives an empty string.
    return CopyFileW(Wide(ProgramPath()).c_str(), Wide(target).c_str(), FALSE) ? target : std::string();
}

std::string CopyFromBin(const std::string& binFileName, const std::string& folder,
                        const std::string& fileName)
{
    // An empty fileName keeps the bin file's own name.
    std::string target = folder + "\\" + (fileName.empty() ? binFileName : fileName);
    return CopyFileW(Wide(BinDir() + "\\" + binFileName).c_str(), Wide(target).c_str(), FALSE)
               ? target
               : std::string();
}

bool FileExists(const std::string& path)
{
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadFile(const std::string& path)
{
    std::string content;
    // Write sharing lets a file still open for writing elsewhere be read; an unopenable file reads
    // as empty, the same as an empty file.
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return content;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        content.append(buffer, read);
    CloseHandle(file);
    return content;
}

// A child still running when this object goes is killed.
Process::~Process() { Kill(); }

bool Process::Start(const std::string& exePath, const std::string& arguments, const std::string& folder)
{
    // Any earlier child is killed first, so one object holds at most one process.
    Kill();
    // The exe path is quoted so spaces in folder names survive; CreateProcessW needs a writable
    // buffer, hence the local string.
    WideString commandLine = Wide("\"" + exePath + "\"" + (arguments.empty() ? "" : " " + arguments));
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(Wide(exePath).c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : Wide(folder).c_str(), &startup, &info))
        return false;
    // Only the process handle is kept; the thread handle is closed at once.
    CloseHandle(info.hThread);
    process_.reset(info.hProcess);
    id_ = info.dwProcessId;
    return true;
}

bool Process::Running() const { return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

DWORD Process::Wait(DWORD ms)
{
    // STILL_ACTIVE stands for no process as well as a timeout, so it cannot be told apart from a
    // real exit code of that value.
    if (!process_)
        return STILL_ACTIVE;
    if (WaitForSingleObject(process_.get(), ms) != WAIT_OBJECT_0)
        return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.get(), &code);
    return code;
}

void Process::Kill()
{
    if (Running()) {
        // The exit code is 1, with up to 5 s allowed for the process to end.
        TerminateProcess(process_.get(), 1);
        WaitForSingleObject(process_.get(), 5000);
    }
}

unsigned long RunAndCapture(const std::string& commandLine, std::string& output, DWORD timeoutMs)
{
    output.clear();
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return ~0ul;
    KernelHandle reader(readEnd), writer(writeEnd);
    // The read end is made non-inheritable so that the child gets only the write end.
    SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writer.get();
    startup.hStdError = writer.get();
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION info = {};
    WideString line = Wide(commandLine);
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
        return ~0ul;
    KernelHandle process(info.hProcess), thread(info.hThread);
    writer.reset(); // the child holds the only write end now, so reading ends with it
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(reader.get(), nullptr, 0, nullptr, &available, nullptr))
            break; // the child closed its end
        if (available > 0) {
            char buffer[4096];
            DWORD got = 0;
            // Reading no more than PeekNamedPipe reported keeps ReadFile from blocking.
            if (!::ReadFile(reader.get(), buffer, available < sizeof buffer ? available : sizeof buffer, &got,
                            nullptr))
                break;
            output.append(buffer, got);
            continue;
        }
        // The timeout counts from the start of the whole run; on expiry the child is killed and ~0
        // returned, while the output read so far stays in output.
        if (GetTickCount() - start > timeoutMs) {
            TerminateProcess(process.get(), ~0u);
            WaitForSingleObject(process.get(), 5000);
            return ~0ul;
        }
        // Pumping while waiting keeps this thread's own windows answering messages.
        PumpFor(5);
    }
    DWORD code = ~0ul;
    // Once the pipe closes, the exit is waited for; if it does not come within timeoutMs, the
    // child is killed and ~0 is returned.
    if (WaitForSingleObject(process.get(), timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.get(), &code);
    else
        TerminateProcess(process.get(), ~0u);
    return code;
}

bool WaitUntil(const std::function<bool()>& condition, DWORD ms)
{
    DWORD start = GetTickCount();
    for (;;) {
        // The condition is checked at least once, even when ms is 0.
        if (condition())
            return true;
        if (GetTickCount() - start >= ms)
            return false;
        PumpFor(10);
    }
}

void PumpFor(DWORD ms)
{
    DWORD start = GetTickCount();
    // The do-while pumps at least once, even for 0 ms.
    do {
        PumpQueued();
        Sleep(1);
    } while (GetTickCount() - start < ms);
}

void PumpQueued()
{
    MSG msg;
    // A null window takes thread messages as well as those of this thread's windows.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

namespace {
struct FindData {
    DWORD processId;
    const wchar_t* className;
    bool visibleOnly;
    HWND found;
};

BOOL CALLBACK FindProc(HWND window, LPARAM param)
{
    auto* data = reinterpret_cast<FindData*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // Returning TRUE goes on to the next window; FALSE stops the enumeration at the first match.
    if (pid != data->processId)
        return TRUE;
    if (data->visibleOnly && !IsWindowVisible(window))
        return TRUE;
    // A null className matches any class.
    if (data->className && ClassName(window) != Utf8(data->className))
        return TRUE;
    data->found = window;
    return FALSE;
}
} // namespace

HWND FindTopWindow(DWORD processId, const wchar_t* className, bool visibleOnly)
{
    FindData data = {processId, className, visibleOnly, nullptr};
    EnumWindows(FindProc, reinterpret_cast<LPARAM>(&data));
    return data.found;
}

HWND WaitForTopWindow(DWORD processId, const wchar_t* className, DWORD ms)
{
    HWND found = nullptr;
    // Only visible windows count; a timeout returns null.
    WaitUntil([&] { return (found = FindTopWindow(processId, className, true)) != nullptr; }, ms);
    return found;
}

std::string WindowText(HWND window) { return Utf8(WindowTextOf(window)); }

std::string ClassName(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return Utf8(name);
}

RunningProgram StartProgram(const std::string& hint)
{
    // If the copy or the start fails, the window stays null and the test's REQUIRE on it fails.
    RunningProgram run{ScratchFolder(hint), {}, nullptr};
    std::string program = CopyProgramTo(run.folder.Path());
    if (program.empty() || !run.process.Start(program, "", run.folder.Path()))
        return run;
    run.window = WaitForTopWindow(run.process.Id(), MainWindow::kClassName, 20000);
    return run;
}

ScreenPixels CaptureScreen(const RECT& rect)
{
    ScreenPixels shot;
    shot.rect = rect;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return shot;
    HDC screen = GetDC(nullptr);
    MemoryDc memory(CreateCompatibleDC(screen));
    // A negative height makes rows run top-down, so pixel (x, y) is at index y * width + x.
    BITMAPINFO info = Dib32Info(width, -height); // top-down
    void* bits = nullptr;
    GdiBitmap bitmap(CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (bitmap && bits) {
        SelectedObject selected(memory.get(), bitmap.get());
        BitBlt(memory.get(), 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
        // Flushing GDI makes sure the BitBlt has landed in the bits before they are read.
        GdiFlush();
        const auto* p = static_cast<const uint32_t*>(bits);
        shot.pixels.resize(static_cast<size_t>(width) * height);
        for (size_t i = 0; i < shot.pixels.size(); ++i)
            shot.pixels[i] = RGB((p[i] >> 16) & 0xFF, (p[i] >> 8) & 0xFF, p[i] & 0xFF);
    }
    ReleaseDC(nullptr, screen);
    return shot;
}

namespace {

// An entry of the GDI handle table that Wine 8 shares with each process.
#pragma pack(push, 1)
struct GdiHandleEntry {
    uint64_t object;
    uint16_t ownerProcess;
    uint16_t ownerCount;
    uint16_t unique;
    uint8_t type; // 0: free
    uint8_t flags;
    uint64_t userPointer;
};
#pragma pack(pop)
// Entries are reached by array index, so the packed size must match the table's stride exactly.
static_assert(sizeof(GdiHandleEntry) == 24, "Wine 8's GDI handle entry");

const GdiHandleEntry* GdiHandleTable()
{
    using QueryFunction = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, void*, ULONG, ULONG*);
    // The function is looked up at run time in ntdll rather than linked.
    auto query = reinterpret_cast<QueryFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic = {};
    // Any failure gives null, and GdiObjectCount then returns -1.
    if (!query || query(GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof(basic), nullptr) != 0 ||
        !basic.PebBaseAddress)
        return nullptr;
    const void* table = nullptr;
    // The PEB's GdiSharedHandleTable, 32-bit.
    std::memcpy(&table, reinterpret_cast<const uint8_t*>(basic.PebBaseAddress) + 0x94, sizeof(table));
    return static_cast<const GdiHandleEntry*>(table);
}

} // namespace

int GdiObjectCount()
{
    const GdiHandleEntry* table = GdiHandleTable();
    if (!table)
        return -1;
    // A handle is its table index with the entry's serial number above it:
    // check that on an object made now, and that its entry frees with it.
    HBRUSH probe = CreateSolidBrush(RGB(1, 2, 3));
    const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(probe));
    // The low 16 bits index the table and the high 16 are the serial: handle 0x0A2B0123 means
    // entry 0x0123, unique 0x0A2B.
    const GdiHandleEntry& entry = table[handle & 0xFFFF];
    const bool known = probe && entry.type != 0 && entry.unique == (handle >> 16);
    DeleteObject(probe);
    // After DeleteObject the entry must read as free; otherwise the table is not laid out as
    // assumed and -1 is returned.
    if (!known || entry.type != 0)
        return -1;
    int count = 0;
    // Every non-free entry of all 65536 indices is counted.
    for (uint32_t i = 0; i < 0x10000; ++i)
        count += table[i].type != 0 ? 1 : 0;
    return count;
}

namespace {

const char PersonalizeKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
const char AppModeValue[] = "AppsUseLightTheme";

} // namespace

AppModeSetting::AppModeSetting()
{
    RegistryKey key;
    // If the key cannot be opened, it is created volatile; madeKey_ is set only when it was really
    // new, and before_ stays empty.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, PersonalizeKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) {
        DWORD disposition = 0;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, PersonalizeKey, 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, key.put(), &disposition) == ERROR_SUCCESS)
            madeKey_ = disposition == REG_CREATED_NEW_KEY;
        return;
    }
    DWORD type = 0, value = 0, length = sizeof value;
    // Only a REG_DWORD value is recorded; any other type or no value leaves before_ empty, meaning
    // absent.
    if (RegQueryValueExA(key.get(), AppModeValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &length) ==
            ERROR_SUCCESS &&
        type == REG_DWORD)
        before_ = value;
}

AppModeSetting::~AppModeSetting()
{
    // A key this object created is deleted whole; otherwise the earlier value is restored, or
    // removed when there was none.
    if (madeKey_)
        RegDeleteKeyA(HKEY_CURRENT_USER, PersonalizeKey);
    else
        Set(before_);
}

bool AppModeSetting::Set(std::optional<DWORD> value)
{
    RegistryKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, PersonalizeKey, 0, KEY_SET_VALUE, key.put()) != ERROR_SUCCESS)
        return false;
    const LONG result = value ? RegSetValueExA(key.get(), AppModeValue, 0, REG_DWORD,
                                               reinterpret_cast<const BYTE*>(&*value), sizeof *value)
                              : RegDeleteValueA(key.get(), AppModeValue);
    // Deleting a value that is not there counts as success.
    return result == ERROR_SUCCESS || (!value && result == ERROR_FILE_NOT_FOUND);
}

void BroadcastSettingChange(WPARAM action, const char* area)
{
    DWORD_PTR answer = 0;
    // SMTO_ABORTIFHUNG and the 5 s limit keep a hung window from stalling the broadcast; area goes
    // in lParam as the changed section's name.
    SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, action, reinterpret_cast<LPARAM>(area),
                        SMTO_ABORTIFHUNG, 5000, &answer);
}

bool BringToForeground(HWND window)
{
    // SetForegroundWindow is retried at each pumping step for up to 3 s, and true is returned only
    // once the window really is in front.
    return WaitUntil(
        [&] {
            if (GetForegroundWindow() == window)
                return true;
            SetForegroundWindow(window);
            return false;
        },
        3000);
}

void PressKeys(std::initializer_list<WORD> keys)
{
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = key;
        inputs.push_back(in);
    }
    // Releases run in reverse order: {VK_CONTROL, 'C'} sends Ctrl down, C down, C up, Ctrl up, all
    // in one SendInput.
    for (auto it = keys.end(); it != keys.begin();) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = *--it;
        in.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(in);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    // A typist's pace: each press has reached the program before the next one
    // is made (input comes back from the X server within a few milliseconds).
    PumpFor(150);
}

SIZE IconSize(HICON icon)
{
    ICONINFO info = {};
    SIZE size = {0, 0};
    if (!GetIconInfo(icon, &info))
        return size;
    BITMAP bitmap = {};
    // Colour icons are measured by their colour bitmap, monochrome ones by their mask.
    GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
    size.cx = bitmap.bmWidth;
    // A monochrome icon's mask holds the AND and the XOR halves one above the other.
    size.cy = info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2;
    // GetIconInfo hands over bitmaps that the caller must delete.
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    return size;
}

bool IconAlive(HICON icon)
{
    ICONINFO info = {};
    // Any handle that GetIconInfo rejects counts as dead.
    if (!GetIconInfo(icon, &info))
        return false;
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    return true;
}

void MovePointerAway()
{
    SetCursorPos(5, 5);
    // 400 ms is kept if the query fails; waiting the hover time plus 300 ms lets hover effects
    // time out.
    UINT hoverMs = 400;
    SystemParametersInfoW(SPI_GETMOUSEHOVERTIME, 0, &hoverMs, 0);
    PumpFor(hoverMs + 300);
}

void ClickAt(POINT at, int clickCount)
{
    SetCursorPos(at.x, at.y);
    // Absolute positions run from 0 to 65535 across the primary screen.
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    // For width 1024 and x 100: MulDiv gives 6400 and half a pixel's span adds 32, so 6432 lands
    // in the middle of pixel 100.
    const LONG dx = MulDiv(at.x, 65536, width) + 65536 / width / 2;
    const LONG dy = MulDiv(at.y, 65536, height) + 65536 / height / 2;
    std::vector<INPUT> inputs;
    // The inputs alternate down and up, each carrying the absolute move, so clickCount 2 sends
    // down, up, down, up.
    for (int i = 0; i < 2 * clickCount; ++i) {
        INPUT input = {};
        input.type = INPUT_MOUSE;
        input.mi.dx = dx;
        input.mi.dy = dy;
        input.mi.dwFlags =
            MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | (i % 2 ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_LEFTDOWN);
        inputs.push_back(input);
    }
    // Unlike PressKeys, this returns without pumping, so callers wait for the clicks themselves.
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

} // namespace test
