// Supplies imported functions from libraries that the system loader loads,
// after giving an optional ImportResolver the first say.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "common/Owner.h"
#include "loader/PeImage.h"
#include "loader/PeImports.h"

// Lets a caller supply an imported function's address before the loader looks
// it up: (library name, function name or decimal ordinal text, context) -> address or 0.
using ImportResolver = uint32_t(__stdcall*)(uint32_t libraryName, uint32_t functionName,
                                            uint32_t resolverContext);

// The library of that name with one more reference to it: found among those
// loaded, as the system's own loader finds it (much cheaper than
// LoadLibraryA), else loaded. Empty when neither.
LibraryHandle AcquireLibrary(const char* libraryName);

// The bytes of a library the system has loaded, as far as they can be read
// (its pages that cannot be read are holes, kept in holes for as long as the
// view is used), and its export directory. False when module is no image.
bool ViewLoadedLibrary(HMODULE module, std::vector<ByteRange>& holes, ByteView& view,
                       IMAGE_DATA_DIRECTORY& exports);

class SystemImportSource final : public ImportSource {
public:
    // Each library loaded is appended to libraries, whose owner frees them.
    SystemImportSource(ImportResolver resolver, uint32_t resolverContext, std::vector<HMODULE>& libraries)
        : resolver_(resolver), resolverContext_(resolverContext), libraries_(libraries)
    {
    }
    bool OpenLibrary(const char* libraryName) override;
    uint32_t Resolve(const ImportRequest& request) override;

private:
    ImportResolver resolver_;
    uint32_t resolverContext_;
    std::vector<HMODULE>& libraries_;
    HMODULE library_ = nullptr;
};
