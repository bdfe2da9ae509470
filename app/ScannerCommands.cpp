#include "app/ScannerCommands.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <vector>

#include "app/ProgramPath.h"
#include "app/Texts.h"
#include "common/DebugTrace.h"
#include "common/Owner.h"

const char kHomePageUrl[] = "http://www.oskavel.cn/";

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

void StartScannerWizard()
{
    // CreateProcessA may write into the command line, so it gets its own copy.
    char commandLine[] = "wiaacmgr";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        TraceLine("scanner wizard not started, error ").Decimal(GetLastError()).Write();
        return;
    }
    KernelHandle process(info.hProcess);
    KernelHandle thread(info.hThread);
    WaitForInputIdle(process.get(), 1000);
}

std::string GetSystemFolder()
{
    char buffer[MAX_PATH] = {};
    UINT length = GetSystemDirectoryA(buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    std::string folder(buffer, length);
    if (folder.back() != '\\')
        folder += '\\';
    return folder;
}

void CreateWizardShortcut()
{
    const std::string target = GetSystemFolder() + "wiaacmgr.exe";
    const std::string workingFolder = GetSystemFolder();

    ComPtr<IShellLinkA> link;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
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
    link.get()->SetDescription("Tamvoril");
    link.get()->SetWorkingDirectory(workingFolder.c_str());

    // Save takes a full path: the program's folder, not whatever the current folder is.
    const std::string folder = SplitProgramPath(ProgramFilePath()).folder;
    if (folder.empty())
        return;
    const std::string path = PathInFolder(folder, texts::kShortcutFile);
    int count = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (count <= 0)
        return;
    std::vector<wchar_t> name(count);
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, name.data(), count);
    result = file.get()->Save(name.data(), TRUE);
    if (FAILED(result))
        TraceShortcutNotSaved("Save", result);
    // file is released before link: members of this scope end in reverse order.
}

namespace {

using ShellExecuteFunction = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);

// shell32 is loaded when this command first needs it, not at every start,
// where it and the libraries it brings cost some 4 ms; from the system folder
// only, as the program runs elevated. Once loaded it stays: what it started
// may still run in it.
ShellExecuteFunction SystemShellExecute()
{
    const std::string path = GetSystemFolder() + "shell32.dll";
    if (path == "shell32.dll")
        return nullptr;
    HMODULE shell = GetModuleHandleA(path.c_str());
    if (!shell)
        shell = LoadLibraryA(path.c_str());
    return shell ? reinterpret_cast<ShellExecuteFunction>(
                       reinterpret_cast<void*>(GetProcAddress(shell, "ShellExecuteA")))
                 : nullptr;
}

} // namespace

void OpenHomePage()
{
    HWND owner = FindWindowExA(nullptr, nullptr, nullptr, "Microsoft Internet Explorer");
    if (ShellExecuteFunction shellExecute = SystemShellExecute())
        shellExecute(owner, "open", kHomePageUrl, nullptr, nullptr, SW_SHOWNORMAL);
}
