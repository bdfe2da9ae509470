// The program's own path, and paths split in the ANSI code page.
#pragma once

#include <string>

// A byte of 0x80 or above starts a two-byte character; its trail byte may
// look like any ASCII character, the backslash included.
inline bool StartsTwoByteCharacter(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// The parts of a program path around its last backslash, stepping over
// two-byte characters so that a trail byte of 0x5C is not taken for one.
struct ProgramPathParts {
    std::string folder;
    std::string fileName;
};
ProgramPathParts SplitProgramPath(const std::string& path);

// Full path of this process's program file; empty when it cannot be had.
std::string ProgramFilePath();
