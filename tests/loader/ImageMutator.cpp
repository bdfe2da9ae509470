/*
 * Produces reproducible mutated copies of a PE image for the loader tests, driven by a splitmix64
 * stream seeded in the constructor. The constructor records named fields (file offset, width,
 * kind) from the fixed headers. When ValidateImage accepts the original, it also records fields
 * from the section table and the export, import, relocation and TLS structures, plus a list of
 * RVAs where structures start and end. Next restarts from the original and applies one to four
 * changes, mostly a field rewritten with a value chosen for its kind, otherwise a structural
 * change. description_ names each change so a failing image can be reported.
 */
#include "tests/loader/ImageMutator.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "loader/PeImage.h"
#include "tests/loader/HeaderFields.h"

namespace loadertest {

ImageMutator::ImageMutator(std::vector<uint8_t> original, uint64_t seed)
    : original_(std::move(original)), state_(seed)
{
    // Fixed header fields need only offsets, so they are recorded even for an image the validator
    // rejects. Add drops any field that runs past the end.
    const uint32_t nt = NtOffset(original_);
    Add(offsetof(IMAGE_DOS_HEADER, e_magic), 2, Kind::Magic, "e_magic");
    Add(offsetof(IMAGE_DOS_HEADER, e_lfanew), 4, Kind::Size, "e_lfanew");
    Add(nt, 4, Kind::Magic, "Signature");
// The width comes from the member's own size and the name from its spelling, so Machine becomes a
// 2-byte field named "Machine".
#define FILE_FIELD(field, kind)                                                                              \
    Add(FileHeaderField(original_, offsetof(IMAGE_FILE_HEADER, field)), sizeof(IMAGE_FILE_HEADER::field),    \
        Kind::kind, #field)
    FILE_FIELD(Machine, Magic);
    FILE_FIELD(NumberOfSections, Count);
    FILE_FIELD(SizeOfOptionalHeader, Size);
    FILE_FIELD(Characteristics, Flags);
#undef FILE_FIELD
#define OPTIONAL_FIELD(field, kind)                                                                          \
    Add(OptionalField(original_, offsetof(IMAGE_OPTIONAL_HEADER32, field)),                                  \
        sizeof(IMAGE_OPTIONAL_HEADER32::field), Kind::kind, #field)
    OPTIONAL_FIELD(Magic, Magic);
    OPTIONAL_FIELD(AddressOfEntryPoint, Rva);
    OPTIONAL_FIELD(ImageBase, Address);
    OPTIONAL_FIELD(SectionAlignment, Size);
    OPTIONAL_FIELD(FileAlignment, Size);
    OPTIONAL_FIELD(SizeOfImage, Size);
    OPTIONAL_FIELD(SizeOfHeaders, Size);
    OPTIONAL_FIELD(DllCharacteristics, Flags);
    OPTIONAL_FIELD(NumberOfRvaAndSizes, Count);
#undef OPTIONAL_FIELD
    // All sixteen directory entries are recorded whatever NumberOfRvaAndSizes says.
    for (int d = 0; d < IMAGE_NUMBEROF_DIRECTORY_ENTRIES; ++d) {
        Add(DirectoryField(original_, d), 4, Kind::Rva,
            "DataDirectory[" + std::to_string(d) + "].VirtualAddress");
        Add(DirectoryField(original_, d, true), 4, Kind::Size,
            "DataDirectory[" + std::to_string(d) + "].Size");
    }

    ImageLayout layout;
    // A rejected original keeps only the header fields. boundaries_ then stays empty, so
    // BoundaryRva works from 0.
    if (ValidateImage(original_.data(), static_cast<uint32_t>(original_.size()), layout).check !=
        ImageCheck::Accepted)
        return;
    imageBase_ = layout.imageBase;
    sizeOfImage_ = layout.sizeOfImage;
    // The first boundaries are the start of the image, the end of the headers, SizeOfImage and the
    // file length. Section and directory edges follow.
    boundaries_ = {0, layout.headerLength, layout.sizeOfImage, layout.imageLength};
    for (uint32_t i = 0; i < layout.sections.size(); ++i) {
        const std::string section = "section[" + std::to_string(i) + "].";
#define SECTION_FIELD(field, width, kind)                                                                    \
    Add(SectionField(original_, i, offsetof(IMAGE_SECTION_HEADER, field)), width, Kind::kind,                \
        section + #field)
        SECTION_FIELD(Misc.VirtualSize, 4, Size);
        SECTION_FIELD(VirtualAddress, 4, Rva);
        SECTION_FIELD(SizeOfRawData, 4, Size);
        SECTION_FIELD(PointerToRawData, 4, Size);
        SECTION_FIELD(Characteristics, 4, Flags);
#undef SECTION_FIELD
        const IMAGE_SECTION_HEADER& s = layout.sections[i];
        boundaries_.push_back(s.VirtualAddress);
        // The section's end is its start plus SectionSpan.
        boundaries_.push_back(s.VirtualAddress + SectionSpan(s));
    }
    for (int d = 0; d < IMAGE_NUMBEROF_DIRECTORY_ENTRIES; ++d) {
        const IMAGE_DATA_DIRECTORY& directory = layout.Directory(d);
        // Absent directories (RVA 0) add no boundaries.
        if (directory.VirtualAddress) {
            boundaries_.push_back(directory.VirtualAddress);
            boundaries_.push_back(directory.VirtualAddress + directory.Size);
        }
    }

    const IMAGE_DATA_DIRECTORY exports = layout.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    // Export fields are added only when the directory's start maps to file bytes. AddRva still
    // checks each field's own RVA.
    const int64_t exportAt = exports.Size ? FileOffsetOfRva(original_, exports.VirtualAddress) : -1;
    if (exportAt >= 0) {
        const uint32_t e = exports.VirtualAddress;
#define EXPORT_FIELD(field, kind)                                                                            \
    AddRva(e + offsetof(IMAGE_EXPORT_DIRECTORY, field), 4, Kind::kind, "export." #field)
        EXPORT_FIELD(Name, Rva);
        EXPORT_FIELD(Base, Count);
        EXPORT_FIELD(NumberOfFunctions, Count);
        EXPORT_FIELD(NumberOfNames, Count);
        EXPORT_FIELD(AddressOfFunctions, Rva);
        EXPORT_FIELD(AddressOfNames, Rva);
        EXPORT_FIELD(AddressOfNameOrdinals, Rva);
#undef EXPORT_FIELD
        IMAGE_EXPORT_DIRECTORY directory;
        std::memcpy(&directory, original_.data() + exportAt, sizeof directory);
        // At most the first six entries of each export table are recorded, capped by the counts
        // read from the original.
        for (uint32_t k = 0; k < 6; ++k) {
            const std::string index = "[" + std::to_string(k) + "]";
            if (k < directory.NumberOfFunctions)
                AddRva(directory.AddressOfFunctions + 4 * k, 4, Kind::Rva, "export.function" + index);
            if (k < directory.NumberOfNames) {
                AddRva(directory.AddressOfNames + 4 * k, 4, Kind::Rva, "export.name" + index);
                AddRva(directory.AddressOfNameOrdinals + 2 * k, 2, Kind::Ordinal, "export.ordinal" + index);
            }
        }
    }

    const uint32_t imports = layout.Directory(IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress;
    // At most eight descriptors are walked. The terminating descriptor's fields are still recorded
    // before the break, so the terminator itself can be mutated.
    for (uint32_t d = 0; imports != 0 && d < 8; ++d) {
        const uint32_t at = imports + sizeof(IMAGE_IMPORT_DESCRIPTOR) * d;
        const int64_t offset = FileOffsetOfRva(original_, at);
        if (offset < 0)
            break;
        IMAGE_IMPORT_DESCRIPTOR descriptor;
        std::memcpy(&descriptor, original_.data() + offset, sizeof descriptor);
        const std::string name = "import[" + std::to_string(d) + "].";
        AddRva(at + offsetof(IMAGE_IMPORT_DESCRIPTOR, OriginalFirstThunk), 4, Kind::Rva,
               name + "OriginalFirstThunk");
        AddRva(at + offsetof(IMAGE_IMPORT_DESCRIPTOR, TimeDateStamp), 4, Kind::Size, name + "TimeDateStamp");
        AddRva(at + offsetof(IMAGE_IMPORT_DESCRIPTOR, Name), 4, Kind::Rva, name + "Name");
        AddRva(at + offsetof(IMAGE_IMPORT_DESCRIPTOR, FirstThunk), 4, Kind::Rva, name + "FirstThunk");
        if (descriptor.Name == 0 || descriptor.FirstThunk == 0)
            break;
        AddRva(descriptor.Name, 1, Kind::Text, name + "name[0]");
        for (uint32_t k = 0; k < 3; ++k) {
            const std::string index = "[" + std::to_string(k) + "]";
            AddRva(descriptor.FirstThunk + 4 * k, 4, Kind::Thunk, name + "iat" + index);
            if (descriptor.OriginalFirstThunk) {
                AddRva(descriptor.OriginalFirstThunk + 4 * k, 4, Kind::Thunk, name + "lookup" + index);
                // The lookup entry is read from the original to reach a by-name import's hint/name
                // entry. The name starts after the 2-byte hint. Ordinal imports (top bit set) have
                // no name to record.
                const int64_t entry = FileOffsetOfRva(original_, descriptor.OriginalFirstThunk + 4 * k);
                const uint32_t byName = entry >= 0 ? GetU32(original_, uint32_t(entry)) : 0;
                if (byName != 0 && !IMAGE_SNAP_BY_ORDINAL32(byName))
                    AddRva(byName + offsetof(IMAGE_IMPORT_BY_NAME, Name), 1, Kind::Text,
                           name + "function" + index);
            }
        }
    }

    const IMAGE_DATA_DIRECTORY relocations = layout.Directory(IMAGE_DIRECTORY_ENTRY_BASERELOC);
    // At most six blocks are walked. Each needs its 8-byte header inside the directory, and b
    // advances by the block's own SizeOfBlock.
    for (uint32_t b = relocations.VirtualAddress, blocks = 0;
         relocations.Size && b + 8 < relocations.VirtualAddress + relocations.Size && blocks < 6; ++blocks) {
        const int64_t at = FileOffsetOfRva(original_, b);
        const uint32_t blockLength = at < 0 ? 0 : GetU32(original_, uint32_t(at) + 4);
        // A SizeOfBlock below 8 would not move b past the block header, so the walk stops there.
        if (blockLength < 8)
            break;
        const std::string name = "relocation.block[" + std::to_string(blocks) + "].";
        AddRva(b, 4, Kind::Rva, name + "VirtualAddress");
        AddRva(b + 4, 4, Kind::Size, name + "SizeOfBlock");
        // At most twelve 2-byte entries per block are recorded. The entry index is (e − 8) / 2, so
        // e = 12 names entry[2].
        for (uint32_t e = 8; e < blockLength && e < 8 + 2 * 12; e += 2)
            AddRva(b + e, 2, Kind::Relocation, name + "entry[" + std::to_string((e - 8) / 2) + "]");
        b += blockLength;
    }

    const uint32_t tls = layout.Directory(IMAGE_DIRECTORY_ENTRY_TLS).VirtualAddress;
    const int64_t tlsAt = tls ? FileOffsetOfRva(original_, tls) : -1;
    if (tlsAt >= 0) {
// These four TLS fields hold virtual addresses, not RVAs, hence Kind::Address. SizeOfZeroFill is a
// size.
#define TLS_FIELD(field) AddRva(tls + offsetof(IMAGE_TLS_DIRECTORY32, field), 4, Kind::Address, "tls." #field)
        TLS_FIELD(StartAddressOfRawData);
        TLS_FIELD(EndAddressOfRawData);
        TLS_FIELD(AddressOfIndex);
        TLS_FIELD(AddressOfCallBacks);
        AddRva(tls + offsetof(IMAGE_TLS_DIRECTORY32, SizeOfZeroFill), 4, Kind::Size, "tls.SizeOfZeroFill");
#undef TLS_FIELD
        IMAGE_TLS_DIRECTORY32 directory;
        std::memcpy(&directory, original_.data() + tlsAt, sizeof directory);
        // The callback table pointer is a virtual address. Subtracting imageBase_ turns it into an
        // RVA, and the test against imageBase_ keeps that subtraction from wrapping.
        for (uint32_t k = 0; directory.AddressOfCallBacks > imageBase_ && k < 3; ++k)
            AddRva(directory.AddressOfCallBacks - imageBase_ + 4 * k, 4, Kind::Address,
                   "tls.callback[" + std::to_string(k) + "]");
    }
}

void ImageMutator::Add(uint32_t offset, uint8_t width, Kind kind, std::string name)
{
    // The 64-bit sum stops a field near offset 0xFFFFFFFF from wrapping. Because only fields that
    // fit wholly in the original are kept, MutateField can copy width bytes while the image keeps
    // the original length.
    if (offset + uint64_t(width) <= original_.size())
        fields_.push_back({offset, width, kind, std::move(name)});
}

void ImageMutator::AddRva(uint32_t rva, uint8_t width, Kind kind, std::string name)
{
    // A field whose RVA maps to no file bytes is skipped, and so is every field of an original
    // that ValidateImage rejects.
    int64_t offset = FileOffsetOfRva(original_, rva);
    if (offset >= 0)
        Add(uint32_t(offset), width, kind, std::move(name));
}

uint32_t ImageMutator::Random()
{
    // splitmix64: small, fast and the same everywhere.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // The result is bits 16 to 47 of the 64-bit mix.
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
}

uint32_t ImageMutator::BoundaryRva()
{
    // Unsigned arithmetic wraps: from boundary 0, case 2 gives 0xFFFFFFFC.
    uint32_t rva = boundaries_.empty() ? 0 : boundaries_[Below(static_cast<uint32_t>(boundaries_.size()))];
    // Cases 0 and 1 land just before or just after the boundary, case 2 lands four bytes before
    // it, and the rest land on it. Example: boundary 0x2000, case 2 → 0x1FFC.
    switch (Below(6)) {
    case 0:
        return rva - 1 - Below(8);
    case 1:
        return rva + 1 + Below(8);
    case 2:
        return rva - 4;
    default:
        return rva;
    }
}

uint32_t ImageMutator::ValueFor(const Field& field, uint32_t original)
{
    // Values every kind can get: the edges of a 32-bit field and small nudges.
    switch (Below(12)) {
    case 0:
        return 0;
    case 1:
        return 0xFFFFFFFFu;
    case 2:
        return original + 1;
    case 3:
        return original - 1;
    default:
        break;
    }
    switch (field.kind) {
    case Kind::Rva:
        switch (Below(6)) {
        case 0:
            return Below(0x400); // in the headers
        case 1:
            // This picks values around the 0x80000000 line.
            return 0x7FFFFFF0u + Below(0x20);
        case 2:
            // This can land up to 0x2000 past the end of the image.
            return Below(sizeOfImage_ + 0x2000);
        default:
            return BoundaryRva();
        }
    case Kind::Address:
        switch (Below(4)) {
        case 0:
            return imageBase_ + BoundaryRva();
        case 1:
            // Usually inside the image, otherwise a low address below 0x10000.
            return Below(3) ? imageBase_ + Below(sizeOfImage_ + 0x2000) : Below(0x10000);
        case 2:
            // The high half is random and the low half is either zero or random.
            return (Random() & 0xFFFF0000u) | (Below(2) ? 0 : Below(0x10000));
        default:
            return Random();
        }
    case Kind::Size:
        switch (Below(7)) {
        case 0:
            // Doubling wraps for originals of 0x80000000 and above.
            return original * 2;
        case 1:
            return original / 2;
        case 2:
            // A power-of-two multiple of a page; Below(8) = 3 gives 0x8000.
            return 0x1000 << Below(8);
        case 3:
            return 0x7FFFFFFFu;
        case 4:
            return original + 0x1000;
        case 5:
            return BoundaryRva();
        default:
            return Random();
        }
    case Kind::Count:
        switch (Below(5)) {
        case 0:
            return original + 1 + Below(4);
        case 1:
            return 0xFFFF;
        case 2:
            return 0x7FFFFFFFu;
        case 3:
            return Below(40);
        default:
            return Random();
        }
    case Kind::Flags:
        switch (Below(3)) {
        case 0:
            // The bit is chosen from width * 8 bits, so a 2-byte flags field has one of its 16
            // bits flipped or cleared.
            return original ^ (1u << Below(field.width * 8));
        case 1:
            return original & ~(1u << Below(field.width * 8));
        default:
            return Random();
        }
    case Kind::Magic: {
        static const uint32_t values[] = {0x14C, 0x8664, 0x1C0, 0x10B, 0x20B, 0x107, 0x5A4D, 0x4550, 0x4D5A};
        // The other branch flips one of the low 16 bits, so a 4-byte field keeps its upper half.
        return Below(3) ? values[Below(sizeof values / sizeof values[0])] : original ^ (1u << Below(16));
    }
    case Kind::Thunk:
        switch (Below(5)) {
        case 0:
            // The ordinal flag marks an import by ordinal; the second case adds random high bits.
            return IMAGE_ORDINAL_FLAG32 | Below(0x10000);
        case 1:
            return IMAGE_ORDINAL_FLAG32 | Random();
        case 2:
            return imageBase_ + Below(sizeOfImage_); // a pre-bound address
        default:
            return BoundaryRva();
        }
    case Kind::Relocation:
        // Any of the sixteen types, often at a page's last bytes.
        return (Below(16) << 12) | (Below(3) ? Below(0x1000) : 0xFFC + Below(4));
    case Kind::Ordinal:
        return Below(3) ? original + Below(8) : Random();
    case Kind::Text:
        // A zero first byte turns the string into an empty one.
        return Below(2) ? 0 : Random();
    }
    return Random();
}

void ImageMutator::MutateField(std::vector<uint8_t>& image)
{
    // Next calls this only when fields_ is non-empty and the image still has its original length.
    const Field& field = fields_[Below(static_cast<uint32_t>(fields_.size()))];
    uint32_t original = 0;
    // The zeroed uint32 makes a narrow field read as its zero-extended value.
    std::memcpy(&original, image.data() + field.offset, field.width);
    const uint32_t value = ValueFor(field, original);
    std::memcpy(image.data() + field.offset, &value, field.width);
    // Writes exactly width * 2 hex digits, so a 2-byte value 0x1F reads "001F". text holds the at
    // most eight digits of a 4-byte field.
    description_ += field.name + "=0x" + [&] {
        char text[12];
        const char* digits = "0123456789ABCDEF";
        int n = 0;
        for (int shift = field.width * 8 - 4; shift >= 0; shift -= 4)
            text[n++] = digits[(value >> shift) & 0xF];
        return std::string(text, n);
    }() + " ";
}

// The layout and section offsets come from original_, not the current image, so earlier changes in
// the same Next do not move where these edits land.
void ImageMutator::MutateStructure(std::vector<uint8_t>& image)
{
    ImageLayout layout;
    const bool valid =
        ValidateImage(original_.data(), static_cast<uint32_t>(original_.size()), layout).check ==
        ImageCheck::Accepted;
    // Copying or swapping section headers needs the image at full length, or the table could lie
    // past a truncation.
    const bool whole = valid && image.size() == original_.size();
    const uint32_t sectionCount = static_cast<uint32_t>(layout.sections.size());
    switch (Below(5)) {
    case 0:
        if (whole && sectionCount > 1) {
            // One section header over another: two sections at one place.
            const uint32_t from = Below(sectionCount), to = Below(sectionCount);
            std::memcpy(image.data() + SectionField(original_, to, 0),
                        original_.data() + SectionField(original_, from, 0), sizeof(IMAGE_SECTION_HEADER));
            description_ += "section[" + std::to_string(to) + "]=section[" + std::to_string(from) + "] ";
            return;
        }
        break;
    case 1:
        if (whole && sectionCount > 1) {
            const uint32_t a = Below(sectionCount), b = Below(sectionCount);
            std::swap_ranges(image.begin() + SectionField(original_, a, 0),
                             image.begin() + SectionField(original_, a, 0) + sizeof(IMAGE_SECTION_HEADER),
                             image.begin() + SectionField(original_, b, 0));
            description_ += "swap(section[" + std::to_string(a) + "],section[" + std::to_string(b) + "]) ";
            return;
        }
        break;
    case 2: {
        // Cut at a structure's edge or anywhere.
        uint32_t at =
            Below(2) ? Below(static_cast<uint32_t>(image.size()) + 1)
                     : static_cast<uint32_t>(std::min<int64_t>(
                           image.size(), std::max<int64_t>(0, FileOffsetOfRva(original_, BoundaryRva()))));
        image.resize(std::min<size_t>(image.size(), at));
        description_ += "truncate=" + std::to_string(at) + " ";
        return;
    }
    case 3: {
        // A run of random bytes in the headers.
        const uint32_t span =
            std::min<uint32_t>(valid ? layout.headerLength : 1024, static_cast<uint32_t>(image.size()));
        const uint32_t at = Below(span), run = 1 + Below(8);
        for (uint32_t i = 0; i < run && at + i < image.size(); ++i)
            image[at + i] = static_cast<uint8_t>(Random());
        description_ += "bytes@" + std::to_string(at) + " ";
        return;
    }
    default:
        break;
    }
    // Cases that cannot apply fall through to XORing one byte.
    if (!image.empty()) {
        const uint32_t at = Below(static_cast<uint32_t>(image.size()));
        image[at] ^= static_cast<uint8_t>(1 + Below(255));
        description_ += "flip@" + std::to_string(at) + " ";
    }
}

void ImageMutator::Next(std::vector<uint8_t>& image)
{
    // Each image starts again from the original, but the random stream carries on across calls, so
    // the N-th image from a seed comes back only by replaying the calls before it.
    image = original_;
    description_.clear();
    const uint32_t changes = 1 + Below(4);
    for (uint32_t n = 0; n < changes; ++n) {
        // Field edits need the original length, because an earlier truncation in this call could
        // leave a field's offset past the end.
        if (Below(8) < 7 && !fields_.empty() && image.size() == original_.size())
            MutateField(image);
        else
            MutateStructure(image);
    }
}

} // namespace loadertest
