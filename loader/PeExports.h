// The export table of a mapped image: lookup by name or ordinal, forwarders,
// and the list of what is exported.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "loader/PeImage.h"

// True when text is the canonical decimal form of a 32-bit signed integer
// ("0", or digits without a leading zero, optionally after '-').
bool ParseOrdinalText(const char* text, int32_t& value);

// What an export resolves to inside the image.
struct ExportMatch {
    uint32_t rva = 0;                // 0: not found
    const char* forwarder = nullptr; // "LIBRARY.Name" or "LIBRARY.#ordinal" inside the image
};

// The export called name (or, for canonical ordinal text, of that ordinal).
// An RVA inside the export directory is a forwarder; any other RVA must lie
// inside the image. Every miss gives rva 0.
ExportMatch FindExport(const ByteView& image, IMAGE_DATA_DIRECTORY exports, const char* name);
// The same by name alone (a forwarder's "LIBRARY.12" names the export "12"),
// and by ordinal alone.
ExportMatch FindExportByName(const ByteView& image, IMAGE_DATA_DIRECTORY exports, const char* name);
ExportMatch FindExportByOrdinal(const ByteView& image, IMAGE_DATA_DIRECTORY exports, int64_t ordinal);

// The library's own name as its export directory gives it ("NAME.dll"), or
// null when it has none that can be read.
const char* ExportedLibraryName(const ByteView& image, IMAGE_DATA_DIRECTORY exports);

// A forwarder's parts: the library before the last dot, then a name or "#" and
// a decimal ordinal of 1 to 65535. False when the text has neither shape.
struct Forwarder {
    std::string libraryName;
    std::string functionName; // empty for an ordinal
    uint16_t ordinal = 0;
};
bool ParseForwarder(const char* text, Forwarder& forwarder);
// True when a forwarder's library name names the library called libraryName
// (a file name, its path ignored): the same name, case aside, where a name
// without an extension stands for NAME.dll, as the system reads it.
bool ForwarderNamesLibrary(const std::string& forwarderLibrary, const char* libraryName);

// Everything the export directory lists: its names (in table order, those
// that are texts inside the image) and its ordinal range, the ordinals being
// Base to Base + count - 1 (capped at 65535, the largest an importer names).
struct ExportList {
    std::vector<std::string> names;
    uint32_t ordinalBase = 0;
    uint32_t ordinalCount = 0;
};
ExportList ListExports(const ByteView& image, IMAGE_DATA_DIRECTORY exports);
