// The program's own path, and paths split in the ANSI code page.
#pragma once

#include <string>

// True when c is a lead byte of the ANSI code page: it and the byte after it
// are one character, whose trail byte may look like any ASCII character, the
// backslash included. Not every byte of 0x80 or above leads: in code page 936
// 0x80 (the euro sign) and 0xFF stand alone.
bool StartsTwoByteCharacter(char c);

// The parts of a program path around its last backslash, stepping over
// two-byte characters so that a trail byte of 0x5C is not taken for one. The
// folder is one that SetCurrentDirectoryA reads as meant: the root of a drive
// keeps its backslash (C:\ rather than C:), other folders end without one.
struct ProgramPathParts {
    std::string folder;
    std::string fileName;
};
ProgramPathParts SplitProgramPath(const std::string& path);

// fileName inside folder: one backslash between them, none added after a
// folder that ends in one (a root).
std::string PathInFolder(const std::string& folder, const std::string& fileName);

// Full path of this process's program file; empty when it cannot be had.
std::string ProgramFilePath();
