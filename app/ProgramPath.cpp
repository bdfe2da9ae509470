#include "app/ProgramPath.h"

#include <windows.h>

ProgramPathParts SplitProgramPath(const WideString& path)
{
    const size_t slash = path.rfind(L'\\');
    if (slash == WideString::npos)
        return {WideString(), path};
    // Without its backslash a root would read as something else: "C:" is the
    // current folder of drive C, "" no folder at all.
    const bool root = slash == 0 || path[slash - 1] == L':';
    return {path.substr(0, root ? slash + 1 : slash), path.substr(slash + 1)};
}

WideString PathInFolder(const WideString& folder, const WideString& fileName)
{
    const bool endsInBackslash = !folder.empty() && folder.back() == L'\\';
    return endsInBackslash ? folder + fileName : folder + L"\\" + fileName;
}

WideString ProgramFilePath()
{
    // Long paths reach 32,767 characters.
    WideString buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return WideString();
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        if (buffer.size() >= 32768)
            return WideString();
        buffer.resize(buffer.size() * 2);
    }
}
