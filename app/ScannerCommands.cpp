#include "app/ScannerCommands.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "app/ProgramPath.h"
#include "app/SystemLibrary.h"
#include "app/Texts.h"
#include "common/DebugTrace.h"
#include "common/WideText.h"
#include "common/Owner.h"

const wchar_t kHomePageUrl[] = L"http://www.oskavel.cn/";

namespace {

// The user is told nothing; whoever debugs the program gets a line.
void TraceShortcutNotSaved(const char* step, HRESULT result)
{
    TraceLine("shortcut not saved: ")
        .Text(step)
        .Text(" failed, HRESULT ")
        .Hex(static_cast<uint32_t>(result))
        .Write();
}

} // namespace

namespace {

// Starts the wizard as program (a full path), or by the system's search for
// the command line alone; the process's handles are closed on return.
bool StartWizard(const wchar_t* program)
{
    // CreateProcessW may write into the command line, so it gets its own copy.
    wchar_t commandLine[] = L"wiaacmgr";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    KernelHandle process(info.hProcess);
    KernelHandle thread(info.hThread);
    WaitForInputIdle(process.get(), 1000);
    return true;
}

// The wizard is a 64-bit program on 64-bit Windows, where a 32-bit process
// searches SysWOW64 and does not find it; Sysnative is the system's name,
// for such a process, of the real System32. Empty when there is none.
WideString NativeWizardPath()
{
    wchar_t windows[MAX_PATH] = {};
    const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return WideString();
    const WideString path = PathInFolder(windows, L"Sysnative\\wiaacmgr.exe");
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return WideString();
    return path;
}

} // namespace

void StartScannerWizard()
{
    if (StartWizard(nullptr))
        return;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        const WideString native = NativeWizardPath();
        if (!native.empty() && StartWizard(native.c_str()))
            return;
    }
    TraceLine("scanner wizard not started, error ").Decimal(error).Write();
}

WideString GetSystemFolder()
{
    wchar_t buffer[MAX_PATH] = {};
    UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return WideString();
    WideString folder(buffer, length);
    if (folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

void CreateWizardShortcut()
{
    const WideString target = GetSystemFolder() + L"wiaacmgr.exe";
    const WideString workingFolder = GetSystemFolder();

    ComPtr<IShellLinkW> link;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void**>(link.put()));
    if (FAILED(result)) {
        TraceShortcutNotSaved("CoCreateInstance", result);
        return;
    }
    ComPtr<IPersistFile> file;
    result = link.get()->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put()));
    if (FAILED(result)) {
        TraceShortcutNotSaved("QueryInterface", result);
        return;
    }

    link.get()->SetPath(target.c_str());
    link.get()->SetShowCmd(SW_SHOW);
    link.get()->SetDescription(L"Tamvoril");
    link.get()->SetWorkingDirectory(workingFolder.c_str());

    // Save takes a full path: the program's folder, not whatever the current folder is.
    const WideString folder = SplitProgramPath(ProgramFilePath()).folder;
    if (folder.empty())
        return;
    const WideString path = PathInFolder(folder, WideFromGbk(texts::kShortcutFile));
    result = file.get()->Save(path.c_str(), TRUE);
    if (FAILED(result))
        TraceShortcutNotSaved("Save", result);
    // file is released before link: members of this scope end in reverse order.
}

void OpenHomePage()
{
    using ShellExecuteFunction = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    HWND owner = FindWindowExW(nullptr, nullptr, nullptr, L"Microsoft Internet Explorer");
    // shell32 and the libraries it brings cost some 4 ms at a start; this is
    // the only command that needs them.
    if (auto shellExecute = SystemFunction<ShellExecuteFunction>(L"shell32.dll", "ShellExecuteW"))
        shellExecute(owner, L"open", kHomePageUrl, nullptr, nullptr, SW_SHOWNORMAL);
}
