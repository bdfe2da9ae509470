#include "loader/SystemImports.h"

#include "common/DecimalText.h"

HMODULE AcquireLibrary(const char* libraryName)
{
    HMODULE library = nullptr;
    if (!GetModuleHandleExA(0, libraryName, &library))
        library = LoadLibraryA(libraryName);
    return library;
}

bool SystemImportSource::OpenLibrary(const char* libraryName)
{
    library_ = AcquireLibrary(libraryName);
    if (!library_)
        return false;
    libraries_.push_back(library_);
    return true;
}

uint32_t SystemImportSource::Resolve(const ImportRequest& request)
{
    uint32_t address = 0;
    if (resolver_) {
        // The resolver sees an ordinal as its decimal text; the text outlives the call.
        const DecimalText ordinal(request.ordinal);
        const char* name = request.functionName ? request.functionName : ordinal.text;
        address = resolver_(reinterpret_cast<uint32_t>(request.libraryName), reinterpret_cast<uint32_t>(name),
                            resolverContext_);
    }
    if (address == 0) {
        LPCSTR name = request.functionName ? request.functionName : MAKEINTRESOURCEA(request.ordinal);
        address = reinterpret_cast<uint32_t>(GetProcAddress(library_, name));
    }
    return address;
}
