#include "loader/PeImports.h"

#include "loader/PeImage.h"

static ImportOutcome ImportFailure(ImportFault fault, uint64_t rva, const char* library = nullptr,
                                   const char* function = nullptr, uint16_t ordinal = 0)
{
    ImportOutcome outcome;
    outcome.fault = fault;
    outcome.rva = static_cast<uint32_t>(rva);
    if (library)
        outcome.libraryName = library;
    if (function)
        outcome.functionName = function;
    outcome.ordinal = ordinal;
    return outcome;
}

ImportOutcome BindImportTable(uint8_t* image, uint32_t length, uint32_t directoryRva, ImportSource& source)
{
    const ByteView view = {image, length};
    for (uint64_t at = directoryRva;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR descriptor;
        if (!Read(view, at, descriptor))
            return ImportFailure(ImportFault::DescriptorOutside, at);
        if (descriptor.Name == 0 || descriptor.FirstThunk == 0)
            return ImportOutcome();
        const char* library = TextAt(view, descriptor.Name);
        if (!library)
            return ImportFailure(ImportFault::LibraryNameOutside, descriptor.Name);
        if (!source.OpenLibrary(library))
            return ImportFailure(ImportFault::LibraryMissing, at, library);
        // A pre-bound or cleared address table keeps its names in the lookup table.
        const uint64_t lookup =
            descriptor.OriginalFirstThunk ? descriptor.OriginalFirstThunk : descriptor.FirstThunk;
        for (uint64_t k = 0;; ++k) {
            const uint64_t entryRva = lookup + sizeof(IMAGE_THUNK_DATA32) * k;
            const uint64_t slotRva = uint64_t(descriptor.FirstThunk) + sizeof(IMAGE_THUNK_DATA32) * k;
            IMAGE_THUNK_DATA32 entry;
            if (!Read(view, entryRva, entry))
                return ImportFailure(ImportFault::ThunkOutside, entryRva, library);
            if (entry.u1.Ordinal == 0)
                break;
            if (!view.Readable(slotRva, sizeof(IMAGE_THUNK_DATA32)))
                return ImportFailure(ImportFault::ThunkOutside, slotRva, library);
            ImportRequest request;
            request.libraryName = library;
            if (IMAGE_SNAP_BY_ORDINAL32(entry.u1.Ordinal)) {
                request.ordinal = static_cast<uint16_t>(IMAGE_ORDINAL32(entry.u1.Ordinal));
            } else {
                const uint64_t nameRva =
                    uint64_t(entry.u1.AddressOfData) + offsetof(IMAGE_IMPORT_BY_NAME, Name);
                request.functionName = TextAt(view, nameRva);
                if (!request.functionName)
                    return ImportFailure(ImportFault::FunctionNameOutside, entry.u1.AddressOfData, library);
            }
            const uint32_t address = source.Resolve(request);
            if (address == 0)
                return ImportFailure(ImportFault::FunctionMissing, slotRva, library, request.functionName,
                                     request.ordinal);
            Write(image, length, slotRva, address);
        }
    }
}
