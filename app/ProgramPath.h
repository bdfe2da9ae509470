// The program's own path, and paths split around their last backslash.
#pragma once

#include "common/WideText.h"

// The parts of a program path around its last backslash. The folder is one
// that SetCurrentDirectoryW reads as meant: the root of a drive keeps its
// backslash (C:\ rather than C:), other folders end without one.
struct ProgramPathParts {
    WideString folder;
    WideString fileName;
};
ProgramPathParts SplitProgramPath(const WideString& path);

// fileName inside folder: one backslash between them, none added after a
// folder that ends in one (a root).
WideString PathInFolder(const WideString& folder, const WideString& fileName);

// Full path of this process's program file; empty when it cannot be had.
WideString ProgramFilePath();
