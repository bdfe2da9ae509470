#include "loader/SystemImports.h"

#include <cstdio>

bool SystemImportSource::OpenLibrary(const char* libraryName)
{
    library_ = LoadLibraryA(libraryName);
    return library_ != nullptr;
}

uint32_t SystemImportSource::Resolve(const ImportRequest& request)
{
    uint32_t address = 0;
    if (resolver_) {
        // The resolver sees an ordinal as its decimal text; the buffer outlives the call.
        char ordinalText[8];
        const char* name = request.functionName;
        if (!name) {
            std::snprintf(ordinalText, sizeof ordinalText, "%u", request.ordinal);
            name = ordinalText;
        }
        address = resolver_(reinterpret_cast<uint32_t>(request.libraryName), reinterpret_cast<uint32_t>(name),
                            resolverContext_);
    }
    if (address == 0) {
        LPCSTR name = request.functionName ? request.functionName : MAKEINTRESOURCEA(request.ordinal);
        address = reinterpret_cast<uint32_t>(GetProcAddress(library_, name));
    }
    return address;
}
