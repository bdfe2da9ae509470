#include "app/ProgramPath.h"

#include <windows.h>

#include <vector>

namespace {

// Offset of the last backslash that is a character of its own, not a trail byte.
size_t LastBackslash(const std::string& path)
{
    size_t last = std::string::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        if (StartsTwoByteCharacter(path[i]))
            ++i;
        else if (path[i] == '\\')
            last = i;
    }
    return last;
}

} // namespace

bool StartsTwoByteCharacter(char c) { return IsDBCSLeadByte(static_cast<BYTE>(c)) != FALSE; }

ProgramPathParts SplitProgramPath(const std::string& path)
{
    size_t slash = LastBackslash(path);
    if (slash == std::string::npos)
        return {std::string(), path};
    // Without its backslash a root would read as something else: "C:" is the
    // current folder of drive C, "" no folder at all. A colon is never the
    // trail byte of a two-byte character.
    const bool root = slash == 0 || path[slash - 1] == ':';
    return {path.substr(0, root ? slash + 1 : slash), path.substr(slash + 1)};
}

std::string PathInFolder(const std::string& folder, const std::string& fileName)
{
    const bool endsInBackslash = !folder.empty() && LastBackslash(folder) == folder.size() - 1;
    return endsInBackslash ? folder + fileName : folder + "\\" + fileName;
}

std::string ProgramFilePath()
{
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::string();
        if (length < buffer.size())
            return std::string(buffer.data(), length);
        if (buffer.size() >= 32768)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}
