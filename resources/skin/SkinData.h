// The skin library image and the program's built-in skins, carried as data.
#pragma once

#include "common/ByteArray.h"

// The Velmor DLL image; loaded from memory at start-up, never from a file.
extern const ByteArray& SkinLibraryImage;
// The skin that dresses the main window (".VSK" format).
extern const ByteArray& BuiltInSkin;
// The same design in dark colours, for users whose apps are set to dark.
extern const ByteArray& BuiltInDarkSkin;
