// The three commands run by clicking the buttons of the real program, with
// stand-ins for the wizard and the URL handler that the platform lacks here.
#include <doctest/doctest.h>

#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/ScannerCommands.h"
#include "appearance/WindowShadow.h"
#include "tests/support/TestSupport.h"

namespace {

const int kStart = MainWindow::kStartScannerButtonId, kShortcut = MainWindow::kCreateShortcutButtonId,
          kHome = MainWindow::kHomePageButtonId;
// The texts the shortcut is checked against are written out: the point is that
// they are exactly these.
const char kShortcutName[] = "启动扫描仪.lnk";
const std::string kUrl = test::Utf8(kHomePageUrl);

bool CopyStub(const std::string& folder, const std::string& name)
{
    return !test::CopyFromBin("stub_recorder.exe", folder, name).empty();
}

void Click(HWND window, int id)
{
    // BM_CLICK presses and releases the button as a mouse click does.
    SendMessageA(GetDlgItem(window, id), BM_CLICK, 0, 0);
}

// Visible top-level windows of a process besides the main window and its shadow.
int ExtraWindows(DWORD pid, HWND main)
{
    int count = 0;
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == pid && w != main && IsWindowVisible(w) &&
            test::ClassName(w) != test::Utf8(WindowShadow::kClassName))
            ++count;
    }
    return count;
}

WideString SystemFolder()
{
    wchar_t buffer[MAX_PATH] = {};
    GetSystemDirectoryW(buffer, MAX_PATH);
    WideString folder = buffer;
    if (folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

// Points the http scheme at a command for as long as it lives.
class HttpHandler final {
public:
    explicit HttpHandler(const std::string& command)
    {
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\http\\shell\\open\\command", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key_, nullptr);
        wchar_t old[1024] = {};
        DWORD size = sizeof(old) - sizeof(old[0]);
        hadOld_ = RegQueryValueExW(key_, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(old), &size) ==
                  ERROR_SUCCESS;
        old_ = old;
        Write(test::Wide(command));
    }
    ~HttpHandler()
    {
        if (hadOld_)
            Write(old_);
        RegCloseKey(key_);
    }

private:
    void Write(const WideString& command)
    {
        RegSetValueExW(key_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    }

    HKEY key_ = nullptr;
    bool hadOld_ = false;
    WideString old_;
};

} // namespace

TEST_CASE("启动扫描仪 starts the wizard with the command line wiaacmgr, once per click")
{
    test::RunningProgram run = test::StartProgram("wizard");
    REQUIRE(run.window != nullptr);
    // CreateProcess looks in the program's own folder first.
    REQUIRE(CopyStub(run.folder.Path(), "wiaacmgr.exe"));
    const std::string log = run.folder.Path() + "\\wiaacmgr.exe.log";

    Click(run.window, kStart);
    REQUIRE(test::WaitUntil([&] { return test::ReadFile(log) == "wiaacmgr\n"; }, 5000));
    Click(run.window, kStart);
    CHECK(test::WaitUntil([&] { return test::ReadFile(log) == "wiaacmgr\nwiaacmgr\n"; }, 5000));
    CHECK(run.process.Running());
    CHECK(ExtraWindows(run.process.Id(), run.window) == 0);

    PostMessageA(run.window, WM_CLOSE, 0, 0);
    CHECK(run.process.Wait(10000) == 0);
}

TEST_CASE("on 64-bit Windows the wizard of the real System32 is started, which a 32-bit process does not see")
{
    BOOL wow64 = FALSE;
    REQUIRE(IsWow64Process(GetCurrentProcess(), &wow64));
    wchar_t windows[MAX_PATH] = {};
    REQUIRE(GetSystemWindowsDirectoryW(windows, MAX_PATH) > 0);
    const std::string sysnative = test::Utf8(windows) + "\\Sysnative";
    if (!wow64) {
        // 32-bit Windows has no such folder: there is nothing to fall back on.
        CHECK_FALSE(test::FileExists(sysnative));
        return;
    }
    // The wizard only where a 64-bit process finds it.
    const std::string wizard = sysnative + "\\wiaacmgr.exe";
    REQUIRE_FALSE(test::FileExists(wizard));
    REQUIRE_FALSE(test::FileExists(test::Utf8(SystemFolder()) + "wiaacmgr.exe"));
    struct RemovedAtEnd {
        std::string path;
        ~RemovedAtEnd() { DeleteFileW(test::Wide(path).c_str()); }
    } removed{wizard};
    REQUIRE(CopyFileW(test::Wide(test::BinDir() + "\\stub_recorder.exe").c_str(), test::Wide(wizard).c_str(),
                      TRUE));

    test::RunningProgram run = test::StartProgram("nativewizard");
    REQUIRE(run.window != nullptr);
    Click(run.window, kStart);
    // The wizard runs in the program's folder, where it writes its line.
    CHECK(test::WaitUntil(
        [&] { return test::ReadFile(run.folder.Path() + "\\wiaacmgr.exe.log") == "wiaacmgr\n"; }, 5000));
    PostMessageW(run.window, WM_CLOSE, 0, 0);
    CHECK(run.process.Wait(10000) == 0);
}

TEST_CASE("创建快捷方式 writes the shortcut into the program's folder")
{
    CoInitialize(nullptr);
    test::RunningProgram run = test::StartProgram("shortcut");
    REQUIRE(run.window != nullptr);
    const std::string path = run.folder.Path() + "\\" + kShortcutName;

    Click(run.window, kShortcut);
    REQUIRE(test::WaitUntil([&] { return test::FileExists(path); }, 5000));
    // A second click writes the same file again.
    REQUIRE(DeleteFileW(test::Wide(path).c_str()));
    Click(run.window, kShortcut);
    REQUIRE(test::WaitUntil([&] { return test::FileExists(path); }, 5000));

    {
        ComPtr<IShellLinkW> link;
        REQUIRE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           reinterpret_cast<void**>(link.put()))));
        ComPtr<IPersistFile> file;
        REQUIRE(
            SUCCEEDED(link.get()->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put()))));
        REQUIRE(SUCCEEDED(file.get()->Load(test::Wide(path).c_str(), STGM_READ)));

        wchar_t text[MAX_PATH] = {};
        link.get()->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
        CHECK(lstrcmpiW(text, (SystemFolder() + L"wiaacmgr.exe").c_str()) == 0);
        text[0] = 0;
        link.get()->GetWorkingDirectory(text, MAX_PATH);
        CHECK(lstrcmpiW(text, SystemFolder().c_str()) == 0);
        CHECK(WideString(text).back() == L'\\');
        text[0] = 0;
        link.get()->GetDescription(text, MAX_PATH);
        CHECK(test::Utf8(text) == "Tamvoril");
        text[0] = 1;
        link.get()->GetArguments(text, MAX_PATH);
        CHECK(text[0] == 0);
        text[0] = 1;
        int iconIndex = 0;
        link.get()->GetIconLocation(text, MAX_PATH, &iconIndex);
        CHECK(text[0] == 0);
        WORD hotkey = 1;
        link.get()->GetHotkey(&hotkey);
        CHECK(hotkey == 0);
    }

    // The show command as written: readers map values other than 1, 3 and 7
    // to "normal", so only the file's header shows the 5 that was set.
    const std::string bytes = test::ReadFile(path);
    REQUIRE(bytes.size() > 0x40);
    CHECK(static_cast<unsigned char>(bytes[0x3C]) == SW_SHOW);
    CHECK(bytes.compare(0x3D, 3, std::string(3, '\0')) == 0);

    PostMessageA(run.window, WM_CLOSE, 0, 0);
    CHECK(run.process.Wait(10000) == 0);
    CoUninitialize();
}

namespace {

// Starts the program at path from the folder elsewhere, clicks 创建快捷方式 and
// checks that the shortcut lands in programFolder and not where it was started.
void CheckShortcutLandsBesideProgram(const std::string& path, const std::string& programFolder,
                                     const std::string& elsewhere)
{
    test::Process process;
    REQUIRE(process.Start(path, "", elsewhere));
    HWND window = test::WaitForTopWindow(process.Id(), MainWindow::kClassName, 20000);
    REQUIRE(window != nullptr);

    Click(window, kShortcut);
    CHECK(test::WaitUntil([&] { return test::FileExists(programFolder + kShortcutName); }, 5000));
    CHECK_FALSE(test::FileExists(elsewhere + "\\" + kShortcutName));

    PostMessageA(window, WM_CLOSE, 0, 0);
    CHECK(process.Wait(10000) == 0);
}

} // namespace

TEST_CASE("the shortcut goes to the program's own folder whatever folder it was started in")
{
    // In GBK the second byte of 乗 is 0x5C, the code of a backslash.
    const std::string fileName = "乗.exe";
    const test::ScratchFolder own("own"), elsewhere("elsewhere");
    const std::string& programFolder = own.Path();
    const std::string program = test::CopyProgramTo(programFolder, fileName);
    REQUIRE_FALSE(program.empty());
    CheckShortcutLandsBesideProgram(program, programFolder + "\\", elsewhere.Path());
}

TEST_CASE("the shortcut goes to the root of a drive when the program lies there")
{
    // "C:" without its backslash would be drive C's current folder: elsewhere.
    const std::string root = "C:\\";
    const std::string program = root + "TamvorilAtRoot.exe";
    const std::string shortcut = root + kShortcutName;
    struct RemovedAtEnd {
        std::vector<std::string> files;
        ~RemovedAtEnd()
        {
            for (const std::string& file : files)
                DeleteFileW(test::Wide(file).c_str());
        }
    } cleanup{{program, shortcut}};
    DeleteFileW(test::Wide(shortcut).c_str());
    REQUIRE_FALSE(test::FileExists(shortcut));
    REQUIRE(CopyFileW(test::Wide(test::ProgramPath()).c_str(), test::Wide(program).c_str(), FALSE));
    const test::ScratchFolder fromRoot("fromroot");
    CheckShortcutLandsBesideProgram(program, root, fromRoot.Path());
}

TEST_CASE("官网 hands the home page to the handler of its scheme")
{
    test::RunningProgram run = test::StartProgram("homepage");
    REQUIRE(run.window != nullptr);
    REQUIRE(CopyStub(run.folder.Path(), "urlhandler.exe"));
    HttpHandler handler("\"" + run.folder.Path() + "\\urlhandler.exe\" \"%1\"");
    const std::string log = run.folder.Path() + "\\urlhandler.exe.log";

    SUBCASE("with no owner window") {}
    SUBCASE("with a window titled Microsoft Internet Explorer as owner")
    {
        HWND ie = CreateWindowExW(0, L"STATIC", L"Microsoft Internet Explorer", WS_POPUP, 0, 0, 10, 10,
                                  nullptr, nullptr, nullptr, nullptr);
        REQUIRE(ie != nullptr);
        Click(run.window, kHome);
        CHECK(test::WaitUntil([&] { return test::ReadFile(log).find(kUrl) != std::string::npos; }, 10000));
        DestroyWindow(ie);
    }
    if (!test::FileExists(log)) {
        Click(run.window, kHome);
        CHECK(test::WaitUntil([&] { return test::ReadFile(log).find(kUrl) != std::string::npos; }, 10000));
    }
    // The handler gets the exact address as its argument.
    const std::string line = test::ReadFile(log);
    CHECK(line.find(std::string("\"") + kUrl + "\"") != std::string::npos);

    CHECK(run.process.Running());
    PostMessageA(run.window, WM_CLOSE, 0, 0);
    CHECK(run.process.Wait(10000) == 0);
}

TEST_CASE("failing commands report nothing and the program keeps running")
{
    test::RunningProgram run = test::StartProgram("failures");
    REQUIRE(run.window != nullptr);

    SUBCASE("no wizard anywhere") { Click(run.window, kStart); }
    SUBCASE("the shortcut cannot be saved")
    {
        // A folder in the shortcut's place makes the save fail as an unwritable folder would.
        const std::string path = run.folder.Path() + "\\" + kShortcutName;
        REQUIRE(CreateDirectoryW(test::Wide(path).c_str(), nullptr));
        Click(run.window, kShortcut);
        CHECK((GetFileAttributesW(test::Wide(path).c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0);
    }
    SUBCASE("no handler for the home page")
    {
        HttpHandler handler("\"" + run.folder.Path() + "\\missing-handler.exe\" \"%1\"");
        Click(run.window, kHome);
        // The shell may go on with the address after the click has returned;
        // a box of its own would show within a second here.
        test::PumpFor(1000);
    }
    // The click's handler has returned; anything it left posted to show later
    // would show within half a second.
    test::PumpFor(500);
    CHECK(run.process.Running());
    CHECK(IsWindowVisible(run.window));
    CHECK(ExtraWindows(run.process.Id(), run.window) == 0);
    PostMessageA(run.window, WM_CLOSE, 0, 0);
    CHECK(run.process.Wait(10000) == 0);
}
