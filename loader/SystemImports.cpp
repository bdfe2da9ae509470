#include "loader/SystemImports.h"

namespace {

// The decimal text of an ordinal, as the resolver is given it.
struct OrdinalText {
    char text[6];
    explicit OrdinalText(uint16_t ordinal);
};

OrdinalText::OrdinalText(uint16_t ordinal)
{
    char digits[5];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + ordinal % 10);
        ordinal /= 10;
    } while (ordinal != 0);
    for (int i = 0; i < count; ++i)
        text[i] = digits[count - 1 - i];
    text[count] = '\0';
}

} // namespace

bool SystemImportSource::OpenLibrary(const char* libraryName)
{
    // A library already loaded is found by name, as the system's own loader
    // finds it, and held by one more reference: much cheaper than LoadLibraryA.
    if (!GetModuleHandleExA(0, libraryName, &library_))
        library_ = LoadLibraryA(libraryName);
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
        const OrdinalText ordinal(request.ordinal);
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
