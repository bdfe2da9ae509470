// Stands in for programs the platform lacks here (the scanner wizard, a URL
// handler): appends its command line, in UTF-8, to "<its own file name>.log"
// in the current folder, then ends.
#include <windows.h>

#include <string>

int main()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    name = name.substr(name.find_last_of(L'\\') + 1);
    const std::wstring log = name + L".log";
    HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    const std::wstring commandLine = GetCommandLineW();
    std::string line(commandLine.size() * 3 + 1, '\0');
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, commandLine.c_str(), static_cast<int>(commandLine.size()), &line[0],
                            static_cast<int>(line.size()), nullptr, nullptr);
    line.resize(length > 0 ? static_cast<size_t>(length) : 0);
    line += "\n";
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
