// memload FILE [EXPORT...]: loads a DLL file through InMemoryLibrary and tells
// what happened: where it went, its entry point and the asked-for exports, or
// precisely why the image was refused. Exit code 0 when loaded, 1 when
// refused, 2 when the file cannot be read or the arguments are wrong.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/ByteArray.h"
#include "loader/InMemoryLibrary.h"
#include "loader/PeImage.h"
#include "loader/SystemImports.h"

namespace {

// Repeats the load's steps on a private copy to name the one that failed.
std::string ExplainRefusal(const std::vector<uint8_t>& bytes)
{
    ImageLayout layout;
    ImageVerdict verdict = ValidateImage(bytes.data(), static_cast<uint32_t>(bytes.size()), layout);
    if (verdict.check != ImageCheck::Accepted)
        return DescribeVerdict(verdict);
    std::vector<uint8_t> image(layout.imageLength, 0);
    CopyImageInto(bytes.data(), layout, image.data());
    if (layout.relocations.length > 0) {
        RelocationOutcome relocation =
            ApplyRelocations(image.data(), layout.imageLength, layout.relocations, 0);
        if (relocation.fault != RelocationFault::None)
            return DescribeRelocationOutcome(relocation, layout.imageLength);
    }
    if (layout.imports.rva > 0) {
        SystemImportSource source(nullptr, 0);
        ImportOutcome imports = BindImportTable(image.data(), layout.imageLength, layout.imports.rva, source);
        if (imports.fault != ImportFault::None)
            return DescribeImportOutcome(imports);
    }
    char text[120];
    if ((layout.characteristics & kFileDll) && layout.entryRva != 0)
        std::snprintf(text, sizeof text, "the entry point at RVA 0x%X refused the attach call (returned 0)",
                      layout.entryRva);
    else
        std::snprintf(text, sizeof text, "no memory for an image of 0x%X bytes", layout.imageLength);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: memload FILE [EXPORT...]\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "memload: cannot read %s\n", argv[1]);
        return 2;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::printf("memload: %s (%u bytes)\n", argv[1], static_cast<unsigned>(bytes.size()));

    ByteArray* data = CreateByteArray(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (!data) {
        std::fprintf(stderr, "memload: out of memory\n");
        return 2;
    }
    InMemoryLibrary library;
    const bool loaded = library.Load(data);
    FreeByteArray(data);
    if (!loaded) {
        std::printf("refused: %s\n", ExplainRefusal(bytes).c_str());
        return 1;
    }

    ImageLayout layout;
    ValidateImage(bytes.data(), static_cast<uint32_t>(bytes.size()), layout);
    const uint32_t base = library.GetHandle();
    std::printf("loaded at 0x%08X (preferred 0x%08X, %s)\n", base, layout.imageBase,
                base != layout.imageBase ? "relocated" : "not relocated");
    if (uint32_t entry = library.GetEntryPoint())
        std::printf("entry point: 0x%08X\n", entry);
    else
        std::printf("entry point: none\n");
    for (int i = 2; i < argc; ++i) {
        if (uint32_t address = library.GetExport(argv[i]))
            std::printf("export %s: 0x%08X\n", argv[i], address);
        else
            std::printf("export %s: not found\n", argv[i]);
    }
    std::fflush(stdout);
    library.Free();
    return 0;
}
