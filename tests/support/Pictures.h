// README pictures in the tests: reading PNG files, and the picture maker
// (tools/pictures) run on a running program.
#pragma once

#include <windows.h>

#include <string>

#include "tools/pictures/Compositing.h"

namespace test {

// A PNG file's pixels (0x00RRGGBB, rows from the top); empty when it cannot
// be read. A host path (/...) is read through Wine's drive Z:.
Picture ReadPng(std::string path);

struct MadePicture {
    unsigned long code = ~0ul; // the maker's exit code
    RECT frame = {};           // the screen pixels pictured
    Picture picture;
};
// The picture the maker makes of the running program processId's window,
// written to folder\made.png.
MadePicture MakePictureOf(DWORD processId, const std::string& folder);

} // namespace test
