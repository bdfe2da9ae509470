// The binding to the skin library mapped into SkinLibrary: hands it a skin
// and a window opacity through its two exports.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "common/ByteArray.h"

class InMemoryLibrary;

// The program-wide skin library object: made by start-up, deleted by the
// exit routine. The binding only asks it for export addresses.
extern InMemoryLibrary* SkinLibrary;

namespace SkinEngine {

// Keeps a private copy of skin (replacing the previous one) and passes the
// caller's own bytes, text and integers to "Velmor_AttachRes". skin and text
// may be null (not given). Returns the export's result, 0 when it is missing.
uint32_t AttachRes(const ByteArray* skin, const std::string* text, uint32_t first, uint32_t second,
                   uint32_t third);

// Passes window and opacity (0..255) to "Velmor_SetWindowAlpha"; 0 when the
// export is missing.
uint32_t SetWindowAlpha(HWND window, uint32_t opacity);

// The copy of the last skin given to AttachRes, or null. Owned by the binding.
const ByteArray* KeptSkin();

// Frees the kept skin copy; the exit routine calls it.
void ReleaseKeptSkin();

} // namespace SkinEngine
