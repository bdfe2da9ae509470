// Runs the memload tool on fixtures and on broken copies of them and checks
// what it reports and its exit code, in its loading and its comparing modes.
#include <doctest/doctest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/loader/HeaderFields.h"
#include "tests/loader/ImageBytes.h"
#include "tests/loader/MemloadRuns.h"
#include "tests/support/TestSupport.h"

using namespace loadertest;

namespace {

std::string Memload(const std::string& arguments)
{
    // The tool's path is quoted so that a bin folder with spaces stays one argument; arguments are
    // appended unquoted, so callers quote paths with Quoted.
    return "\"" + test::BinDir() + "\\memload.exe\" " + arguments;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

void ReplaceText(std::vector<uint8_t>& image, const std::string& from, const std::string& to)
{
    // Only the first match is changed, and to's bytes overwrite it one for one, so the image keeps
    // its size; a missing match fails the test at once.
    auto at = std::search(image.begin(), image.end(), from.begin(), from.end());
    REQUIRE(at != image.end());
    std::copy(to.begin(), to.end(), at);
}

// loader_basic.dll with an export directory of one function (Add, ordinal 1,
// named OnlyInHeaders) in the header bytes after the section table, where the
// system maps the file's bytes up to SizeOfHeaders and memload zeros.
std::vector<uint8_t> ExportsInHeaders(const std::vector<uint8_t>& basic)
{
    std::vector<uint8_t> image = basic;
    const uint32_t at = 0x300; // in the headers' file bytes, past the section table
    const uint32_t sectionCount =
        GetU16(image, FileHeaderField(image, offsetof(IMAGE_FILE_HEADER, NumberOfSections)));
    // The directory must begin past the NT headers and every section header, or it would overwrite
    // the section table.
    REQUIRE(NtOffset(image) + sizeof(IMAGE_NT_HEADERS32) + sizeof(IMAGE_SECTION_HEADER) * sectionCount <= at);
    // SizeOfHeaders must cover all 0x60 bytes written here, so that the system's mapping of the
    // headers holds the whole directory.
    REQUIRE(GetU32(image, OptionalField(image, offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfHeaders))) >=
            at + 0x60);
    // The headers map at RVA 0 byte for byte, so at serves as both file offset and RVA: the
    // directory takes 0x28 bytes, then the function table at +0x28, the name table at +0x2C and
    // the ordinal table at +0x30.
    IMAGE_EXPORT_DIRECTORY directory = {};
    directory.Base = 1;
    directory.NumberOfFunctions = 1;
    directory.NumberOfNames = 1;
    directory.AddressOfFunctions = at + 0x28;
    directory.AddressOfNames = at + 0x2C;
    directory.AddressOfNameOrdinals = at + 0x30;
    std::memcpy(image.data() + at, &directory, sizeof directory);
    // 0x1000 is Add's RVA: with the image at 0x63500000 it is the 0x63501000 that the first test
    // expects for Add.
    PutU32(image, at + 0x28, 0x1000); // Add
    PutU32(image, at + 0x2C, at + 0x40);
    // Index 0 into the function table: with Base 1 the name OnlyInHeaders resolves to ordinal 1,
    // the same function as Add.
    PutU16(image, at + 0x30, 0);
    const char name[] = "OnlyInHeaders";
    std::memcpy(image.data() + at + 0x40, name, sizeof name);
    PutU32(image, DirectoryField(image, IMAGE_DIRECTORY_ENTRY_EXPORT), at);
    // 0x60 bytes span the directory, the three tables and the 14-byte name, which ends at +0x4E.
    PutU32(image, DirectoryField(image, IMAGE_DIRECTORY_ENTRY_EXPORT, true), 0x60);
    return image;
}

// The last line of a tool's output.
std::string LastLine(const std::string& output)
{
    std::string text = output;
    // Trailing line breaks go first, so output that ends in "\r\n" yields its last text line
    // rather than an empty one.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const size_t start = text.find_last_of('\n');
    std::string line = start == std::string::npos ? text : text.substr(start + 1);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

TEST_CASE("memload reports base, entry point and exports of a loadable DLL")
{
    std::string output;
    const std::string dll = test::BinDir() + "\\loader_basic.dll";
    // 5 is found by ordinal, while the name Nowhere and the argument 01 are both reported as not
    // found; the exit code is still 0.
    CHECK(RunAndCapture(Memload(Quoted(dll) + " Add 5 Nowhere 01"), output) == 0);
    CAPTURE(output);
    CHECK(output.find("loaded at 0x63500000 (preferred 0x63500000, not relocated)") != std::string::npos);
    CHECK(output.find("entry point: 0x635010C0") != std::string::npos);
    CHECK(output.find("export Add: 0x63501000") != std::string::npos);
    CHECK(output.find("export 5: 0x63501020") != std::string::npos);
    CHECK(output.find("export Nowhere: not found") != std::string::npos);
    CHECK(output.find("export 01: not found") != std::string::npos);
}

TEST_CASE("memload takes file names in any script")
{
    const test::ScratchFolder scratch("memload-names");
    // The folder mixes Cyrillic, CJK and a character outside the Basic Multilingual Plane, which
    // takes a surrogate pair in UTF-16.
    const std::string folder = scratch.Path() + "\\Папка 文件夹 \U00020000";
    REQUIRE(CreateDirectoryW(test::Wide(folder).c_str(), nullptr));
    const std::string dll = test::CopyFromBin("loader_basic.dll", folder, "库.dll");
    REQUIRE_FALSE(dll.empty());
    std::string output;
    CHECK(RunAndCapture(Memload(Quoted(dll) + " Add"), output) == 0);
    CAPTURE(output);
    // memload must echo the path exactly as given, so the name survives the trip through the
    // command line and back.
    CHECK(output.find("memload: " + dll + " (") != std::string::npos);
    CHECK(output.find("export Add: 0x63501000") != std::string::npos);
    CHECK(RunAndCapture(Memload("--compare " + Quoted(dll)), output) == 0);
    CHECK(LastLine(output).find(", 0 differ") != std::string::npos);
}

TEST_CASE("memload --no-entry maps a DLL whose entry point would refuse, and never calls it")
{
    std::string output;
    const std::string dll = test::BinDir() + "\\loader_refuse.dll";
    // The export is found even though the entry point, which would refuse, is never run.
    CHECK(RunAndCapture(Memload("--no-entry " + Quoted(dll) + " Unreachable"), output) == 0);
    CAPTURE(output);
    CHECK(output.find("loaded at 0x63600000") != std::string::npos);
    CHECK(output.find("entry point: 0x63601010 (not called)") != std::string::npos);
    CHECK(output.find("export Unreachable: 0x63601000") != std::string::npos);
}

TEST_CASE("memload names the reason an image is refused")
{
    const auto basic = ReadFixture("loader_basic.dll");
    const uint32_t characteristics = FileHeaderField(basic, offsetof(IMAGE_FILE_HEADER, Characteristics));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"truncated", std::vector<uint8_t>(basic.begin(), basic.begin() + 200),
         "refused: the optional header (SizeOfOptionalHeader bytes) ends at 0x178, past the data's 0xC8 "
         "bytes"});
    auto notExecutable = basic;
    // Clearing bit 0x0002 turns the fixture's 0x230E into the 0x230C that the message quotes.
    notExecutable[characteristics] &= ~IMAGE_FILE_EXECUTABLE_IMAGE;
    cases.push_back({"not executable", notExecutable,
                     "refused: FileHeader.Characteristics 0x230C lacks 0x0002 (executable image)"});
    auto wide = basic;
    PutU16(wide, FileHeaderField(basic, offsetof(IMAGE_FILE_HEADER, Machine)), 0x8664);
    cases.push_back({"64-bit", wide, "refused: FileHeader.Machine is 0x8664, not 0x014C (i386)"});
    auto missingImport = basic;
    // The imported name becomes Tripla, which the message reports as not found in
    // loader_target.dll.
    ReplaceText(missingImport, "Triple", "Tripla");
    cases.push_back({"missing import", missingImport,
                     "refused: the imported function loader_target.dll!Tripla was not found"});
    // ImageBase 0 is never free: the image moves and its relocations count.
    auto wildRelocation = basic;
    PutU32(wildRelocation, OptionalField(basic, offsetof(IMAGE_OPTIONAL_HEADER32, ImageBase)), 0);
    // The first dword of the relocation block at RVA 0x7000 is its page RVA, here set past the end
    // of the image.
    PutU32(wildRelocation, static_cast<uint32_t>(FileOffsetOfRva(basic, 0x7000)), 0x7FFFF000);
    cases.push_back(
        {"wild relocation", wildRelocation,
         "refused: the relocation block at RVA 0x7000 is for page RVA 0x7FFFF000, outside the image"});
    cases.push_back({"refusing entry", ReadFixture("loader_refuse.dll"),
                     "refused: the entry point refused the attach call (returned 0)"});
    cases.push_back({"faulting entry", ReadFixture("loader_fault.dll"),
                     "refused: the entry point raised exception 0xC0000005 during the attach call"});

    const test::ScratchFolder scratch("memload");
    const std::string& folder = scratch.Path();
    REQUIRE(!folder.empty());
    // Every case reuses image.dll and deletes it afterwards, so no case's bytes are left behind
    // for the next.
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        const std::string path = folder + "\\image.dll";
        WriteFileBytes(path, c.bytes);
        std::string output;
        // Beside the libraries it imports.
        test::CopyFromBin("loader_target.dll", folder);
        // Exit code 1 means the image was refused; no line may mention an export, since the
        // refusal comes before any lookup.
        CHECK(RunAndCapture(Memload(Quoted(path) + " Add"), output) == 1);
        CAPTURE(output);
        CHECK(output.find(c.reason) != std::string::npos);
        CHECK(output.find("export") == std::string::npos);
        DeleteFileA(path.c_str());
    }
    DeleteFileA((folder + "\\loader_target.dll").c_str());

    std::string output;
    // Exit code 2, unlike 1, covers a file that cannot be read and a command line without a file.
    CHECK(RunAndCapture(Memload(Quoted(folder + "\\absent.dll")), output) == 2);
    CHECK(RunAndCapture(Memload(""), output) == 2);
    CHECK(RunAndCapture(Memload("--no-entry"), output) == 2);
}

TEST_CASE("memload --compare matches the system loader export by export, and says where the two disagree")
{
    const test::ScratchFolder scratch("compare");
    const std::string& folder = scratch.Path();
    REQUIRE(!folder.empty());
    auto basic = ReadFixture("loader_basic.dll");
    auto wide = basic;
    PutU16(wide, FileHeaderField(basic, offsetof(IMAGE_FILE_HEADER, Machine)), 0x8664);
    auto notExecutable = basic;
    notExecutable[FileHeaderField(basic, offsetof(IMAGE_FILE_HEADER, Characteristics))] &=
        ~IMAGE_FILE_EXECUTABLE_IMAGE;
    WriteFileBytes(folder + "\\wide.dll", wide);
    WriteFileBytes(folder + "\\plain.dll", notExecutable);
    WriteFileBytes(folder + "\\headers.dll", ExportsInHeaders(basic));
    test::CopyFromBin("loader_target.dll", folder);

    struct Case {
        const char* what;
        std::string path;
        unsigned long code;
        const char* last;
    };
    // Exit code 0 also covers an image both loaders refuse; only a one-sided load or a differing
    // export gives 1.
    const Case cases[] = {
        // 5 by ordinal, 4 by name.
        {"a fixture", test::BinDir() + "\\loader_basic.dll", 0, "compare: 9 exports, 0 differ"},
        // Every forwarder resolves to the same address, the missing ones to 0 on both sides.
        {"forwarders", test::BinDir() + "\\loader_forward.dll", 0, "compare: 14 exports, 0 differ"},
        {"a TLS fixture", test::BinDir() + "\\loader_tls.dll", 0, "compare: 2 exports, 0 differ"},
        {"a system DLL", SystemPath("version.dll"), 0, ""},
        {"an image neither loads", folder + "\\wide.dll", 0, "compare: both refuse"},
        // Wine loads images without IMAGE_FILE_EXECUTABLE_IMAGE; Windows and memload refuse them.
        {"an image only the system loads", folder + "\\plain.dll", 1,
         "compare: only the system loads: FileHeader.Characteristics 0x230C lacks 0x0002 (executable image)"},
        // Its name and its ordinal: the system sees them, memload's copy of the headers ends at the
        // section table.
        {"exports only the system's copy has", folder + "\\headers.dll", 1, "compare: 2 exports, 2 differ"},
        {"an export directory in a discardable section", test::BinDir() + "\\loader_discard_edata.dll", 0,
         "compare: 4 exports, 0 differ"},
        {"forwarders that name the library itself", test::BinDir() + "\\loader_self.dll", 0,
         "compare: 12 exports, 0 differ"},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        std::string output;
        CHECK(RunAndCapture(Memload("--compare " + Quoted(c.path)), output) == c.code);
        CAPTURE(output);
        // An empty last line stands for a system DLL whose export count is not fixed here, so only
        // the "0 differ" ending is checked.
        if (*c.last)
            CHECK(LastLine(output) == c.last);
        else
            CHECK(LastLine(output).find(" exports, 0 differ") != std::string::npos);
    }

    // Several files at once: one line per file, exit code 0 only when every file passes.
    std::string output;
    // One passing and one failing file together still exit with 1, and each file's verdict line
    // appears in the output.
    CHECK(RunAndCapture(Memload("--compare " + Quoted(test::BinDir() + "\\loader_basic.dll") + " " +
                                Quoted(folder + "\\plain.dll")),
                        output) == 1);
    CHECK(output.find("compare: 9 exports, 0 differ") != std::string::npos);
    CHECK(output.find("compare: only the system loads") != std::string::npos);
}

TEST_CASE(
    "memload --compare gives every file its verdict, also after the system faults on one, and fails if any "
    "file fails")
{
    const test::ScratchFolder scratch("verdicts");
    const std::string& folder = scratch.Path();
    REQUIRE(!folder.empty());
    const auto basic = ReadFixture("loader_basic.dll");
    auto notExecutable = basic;
    notExecutable[FileHeaderField(basic, offsetof(IMAGE_FILE_HEADER, Characteristics))] &=
        ~IMAGE_FILE_EXECUTABLE_IMAGE;
    // The first relocation block's page is 0: its targets lie in the headers, which memload
    // refuses and the system's loader faults writing to.
    auto relocatedHeaders = basic;
    // Page RVA 0 puts this block's targets in the headers.
    PutU32(relocatedHeaders, static_cast<uint32_t>(FileOffsetOfRva(basic, 0x7000)), 0);
    const std::string plain = folder + "\\plain.dll", faulting = folder + "\\faulting.dll";
    WriteFileBytes(plain, notExecutable);
    WriteFileBytes(faulting, relocatedHeaders);
    // loader_target.dll sits beside the written images so that their imports can be bound.
    test::CopyFromBin("loader_target.dll", folder);
    const std::string good = test::BinDir() + "\\loader_basic.dll";
    // loader_cycle_a.Around leads to loader_cycle_b.Back and back: the system's lookup never ends.
    const std::string circle = test::BinDir() + "\\loader_cycle_a.dll";

    struct Expected {
        // The path is kept by pointer so that the circular case can be recognised by address
        // further down.
        const std::string* path;
        const char* last;   // the verdict line, without "compare: "
        const char* system; // what the system did, when it did not load the file
    };
    const Expected onlySystem = {&plain,
                                 "only the system loads: FileHeader.Characteristics 0x230C lacks 0x0002 "
                                 "(executable image)",
                                 ""};
    // system keeps the text after "the system ", which is why the fault appears here as "loader
    // faults: ...".
    const Expected systemFaults = {&faulting, "both refuse", "loader faults: exception 0xC0000005"};
    const Expected fine = {&good, "9 exports, 0 differ", ""};
    const Expected lookupFaults = {&circle, "1 exports, 1 differ", ""};
    struct Case {
        std::vector<Expected> files;
        unsigned long code;
    };
    // Each order places files after the one the system faults on, to show that later files still
    // get their verdicts; the exit code is 0 only when every file passes, and "both refuse" counts
    // as a pass.
    const Case cases[] = {
        {{systemFaults, fine}, 0},
        {{onlySystem, systemFaults}, 1},
        {{systemFaults, onlySystem}, 1},
        {{lookupFaults, fine}, 1},
        {{fine, lookupFaults, systemFaults, onlySystem}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> paths;
        std::string arguments = "--compare";
        for (const Expected& file : c.files) {
            paths.push_back(*file.path);
            arguments += " " + Quoted(*file.path);
        }
        CAPTURE(arguments);
        std::string output;
        // memload runs twice per case: here for the exit code, and again inside CompareWithSystem
        // for the parsed verdicts.
        CHECK(RunAndCapture(Memload(arguments), output) == c.code);
        CAPTURE(output);
        std::map<std::string, CompareVerdict> verdicts;
        CompareWithSystem(paths, verdicts, 60000);
        for (const Expected& file : c.files) {
            CAPTURE(*file.path);
            // A missing verdict means that file's compare line never came; the loop continues so
            // that verdicts[] below never inserts an empty verdict.
            if (verdicts.count(*file.path) == 0) {
                FAIL_CHECK("no verdict");
                continue;
            }
            const CompareVerdict& verdict = verdicts[*file.path];
            CHECK(verdict.last == file.last);
            if (*file.system)
                CHECK(verdict.system == file.system);
            // Only the circular lookup must give exactly one differ line, saying that the system's
            // GetProcAddress faulted on Around.
            if (file.path == &circle) {
                REQUIRE(verdict.differ.size() == 1);
                CHECK(
                    StartsWith(verdict.differ[0], "Around: the system's GetProcAddress faults: exception "));
            }
        }
    }
}
