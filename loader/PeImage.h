// Reads 32-bit PE images as plain bytes: the checks an image must pass before
// it is mapped, its layout in memory, base relocation, the walk of its import
// table and the lookup of its exports. Nothing here allocates memory for the
// image or asks the system anything; every read and write is bounds-checked.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t kDosHeaderLength = 64;
constexpr uint32_t kNtHeadersLength = 248;
constexpr uint32_t kSectionHeaderLength = 40;
constexpr uint32_t kImportDescriptorLength = 20;
constexpr uint32_t kExportDirectoryLength = 40;

constexpr uint16_t kDosMagic = 0x5A4D;    // "MZ"
constexpr uint32_t kNtSignature = 0x4550; // "PE\0\0"
constexpr uint16_t kFileExecutableImage = 0x0002;
constexpr uint16_t kFileDll = 0x2000;

// Field offsets inside IMAGE_NT_HEADERS32.
constexpr uint32_t kNtSectionCountOffset = 6;
constexpr uint32_t kNtCharacteristicsOffset = 22;
constexpr uint32_t kNtEntryPointOffset = 40;
constexpr uint32_t kNtImageBaseOffset = 52;
constexpr uint32_t kNtSectionAlignmentOffset = 56;
constexpr uint32_t kNtSizeOfImageOffset = 80;
constexpr uint32_t kNtExportDirectoryOffset = 120;
constexpr uint32_t kNtImportDirectoryOffset = 128;
constexpr uint32_t kNtRelocationDirectoryOffset = 160;

// No image may span more than this: a 32-bit process has 2 GiB in all, and
// anything larger is a broken or hostile header rather than a library.
constexpr uint32_t kMaxImageLength = 256u << 20;

// Little-endian reads that fail instead of reading past length.
bool ReadU16(const uint8_t* bytes, uint64_t length, uint64_t offset, uint16_t& value);
bool ReadU32(const uint8_t* bytes, uint64_t length, uint64_t offset, uint32_t& value);
// The NUL-terminated text at offset, or null when no NUL comes before length.
const char* TextAt(const uint8_t* bytes, uint64_t length, uint64_t offset);

// Rounds value up to a multiple of alignment; an alignment of 0 counts as 1.
uint64_t AlignUp(uint64_t value, uint32_t alignment);

struct DataDirectory {
    uint32_t rva = 0;
    uint32_t length = 0;
};

struct SectionHeader {
    uint32_t virtualSize = 0;
    uint32_t virtualAddress = 0;
    uint32_t rawLength = 0; // SizeOfRawData
    uint32_t rawOffset = 0; // PointerToRawData
};

// What a load needs from an accepted image's headers.
struct ImageLayout {
    uint32_t ntOffset = 0; // e_lfanew
    uint16_t sectionCount = 0;
    uint16_t characteristics = 0;
    uint32_t entryRva = 0;
    uint32_t imageBase = 0;
    uint32_t sectionAlignment = 0;
    uint32_t sizeOfImage = 0;
    DataDirectory exports;
    DataDirectory imports;
    DataDirectory relocations;
    uint32_t headerLength = 0; // DOS header up to the end of the section table
    uint32_t imageLength = 0;  // bytes the mapped image spans
};

enum class ImageCheck {
    Accepted,
    TooShort,            // shorter than a DOS header
    NotMz,               // e_magic
    NtHeadersOutside,    // e_lfanew + 248 past the data
    NotPe,               // NT signature
    NotExecutableImage,  // Characteristics lacks 0x0002
    SectionTableOutside, // section table past the data
    RawDataOutside,      // a section's raw data past the data
    SizeZero,            // nothing to map
    TooLarge,            // above kMaxImageLength
    EntryOutside,        // a DLL entry point past the mapped image
};

// Which check decided, and the values it compared (value against limit).
struct ImageVerdict {
    ImageCheck check = ImageCheck::Accepted;
    uint32_t section = 0;
    uint64_t value = 0;
    uint64_t limit = 0;
};

// Runs every check that comes before memory is reserved, in load order, and
// fills layout when the image is accepted.
ImageVerdict ValidateImage(const uint8_t* data, uint32_t length, ImageLayout& layout);
std::string DescribeVerdict(const ImageVerdict& verdict);

// Section i of an image that ValidateImage accepted.
SectionHeader ReadSectionHeader(const uint8_t* data, const ImageLayout& layout, uint32_t index);

// Copies the headers and every section's raw data of an accepted image into
// image, which holds layout.imageLength zero bytes.
void CopyImageInto(const uint8_t* data, const ImageLayout& layout, uint8_t* image);

enum class RelocationFault {
    None,
    BlockOutside,       // a block header or its entries lie past the image
    BlockPastDirectory, // a block runs past the directory's end
    TargetOutside,      // an entry's 32-bit target lies past the image
};

struct RelocationOutcome {
    RelocationFault fault = RelocationFault::None;
    uint32_t blockRva = 0;  // offset of the offending block
    uint32_t targetRva = 0; // for TargetOutside
};

// Adds delta to every HIGHLOW target of the relocation directory. The walk
// ends at a block whose page RVA is 0, at a SizeOfBlock below 8, or at the
// directory's end; a fault stops it with the image partly relocated.
RelocationOutcome ApplyRelocations(uint8_t* image, uint32_t length, DataDirectory directory, uint32_t delta);
std::string DescribeRelocationOutcome(const RelocationOutcome& outcome, uint32_t length);

// One imported function; the texts lie inside the image.
struct ImportRequest {
    const char* libraryName = nullptr;
    const char* functionName = nullptr; // null for an import by ordinal
    uint16_t ordinal = 0;
};

// Where the import walk gets its addresses from.
class ImportSource {
public:
    // Called once for each import descriptor before its functions.
    virtual bool OpenLibrary(const char* libraryName) = 0;
    // The function's address in the library last opened, or 0.
    virtual uint32_t Resolve(const ImportRequest& request) = 0;

protected:
    ~ImportSource() = default;
};

enum class ImportFault {
    None,
    DescriptorOutside,   // an import descriptor lies past the image
    LibraryNameOutside,  // a library name is not a text inside the image
    ThunkOutside,        // an import address table entry lies past the image
    FunctionNameOutside, // an IMAGE_IMPORT_BY_NAME is not inside the image
    LibraryMissing,      // OpenLibrary refused
    FunctionMissing,     // Resolve gave 0
};

struct ImportOutcome {
    ImportFault fault = ImportFault::None;
    uint32_t rva = 0; // of the offending descriptor, thunk or name
    std::string libraryName;
    std::string functionName; // empty for an ordinal
    uint16_t ordinal = 0;
};

// Walks the import descriptors from directoryRva until one whose FirstThunk is
// 0 and overwrites each import address table entry with the address source
// gives for it. Stops at the first fault.
ImportOutcome BindImportTable(uint8_t* image, uint32_t length, uint32_t directoryRva, ImportSource& source);
std::string DescribeImportOutcome(const ImportOutcome& outcome);

// True when text is the canonical decimal form of a 32-bit signed integer
// ("0", or digits without a leading zero, optionally after '-').
bool ParseOrdinalText(const char* text, int32_t& value);

// RVA of the export called name (or, for canonical ordinal text, of that
// ordinal) in a mapped image of length bytes; 0 on any miss, and for an RVA
// that would lie outside the image.
uint32_t FindExportRva(const uint8_t* image, uint32_t length, const char* name);

// Header fields that unloading needs, read from a mapped image. False when
// either signature is wrong or the headers lie past length.
bool ReadMappedHeaders(const uint8_t* image, uint32_t length, uint16_t& characteristics, uint32_t& entryRva);
