// The byte-level rules of the guard: file-name comparison, the name formed
// from the program's path, and the search's time limit.
#include <doctest/doctest.h>

#include "app/ProcessWindows.h"

// The tables are written for the Chinese (GBK) ANSI code page, where the lead
// bytes of two-byte characters are 0x81 to 0xFE.
TEST_CASE("the tests run in code page 936") { REQUIRE(GetACP() == 936u); }

TEST_CASE("file names compare with ASCII-only case folding over two-byte characters")
{
    struct Case {
        const char* listed;
        const char* wanted;
        bool caseSensitive;
        bool equal;
    };
    const Case cases[] = {
        {"Tamvoril.exe", "Tamvoril.exe", false, true},
        {"SCAN.EXE", "scan.exe", false, true},
        {"SCAN.EXE", "scan.exe", true, false},
        {"Scan.exe", "Scan.exe", true, true},
        // 華 is C8 41 and 萢 is C8 61: a trail byte that looks like 'A' is not a letter.
        {"\xC8\x41.exe", "\xC8\x61.exe", false, false},
        // 語 D5 5A against 誾 D5 7A.
        {"\xD5\x5A"
         "Tool.exe",
         "\xD5\x7A"
         "tool.exe",
         false, false},
        {"X\xC8\x41Probe.EXE", "x\xC8\x41pROBE.exe", false, true},
        {"X\xC8\x41Probe.EXE", "x\xC8\x41pROBE.exe", true, false},
        {"scan.exe", "scan.ex", false, false},
        {"scan.exe", "", false, false},
        // A lead byte at the very end must not reach past it.
        {"a\xC8", "A\xC8", false, true},
        // 0x80 (the euro sign) and 0xFF are characters of one byte: what follows is folded.
        {"\x80"
         "A.exe",
         "\x80"
         "a.exe",
         false, true},
        {"\xFF"
         "Z.exe",
         "\xFF"
         "z.exe",
         false, true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.listed);
        CAPTURE(c.wanted);
        CHECK(ExeNamesEqual(c.listed, c.wanted, c.caseSensitive) == c.equal);
    }
    CHECK(FoldExeNameCase("AZ\xC8\x41Q@[") == "az\xC8\x41q@[");
    CHECK(FoldExeNameCase("\x80Q\x81Q\xFEQ\xFFQ") == "\x80q\x81Q\xFEQ\xFFq");
}

TEST_CASE("the event name is formed from the program's folder and file name")
{
    struct Case {
        const char* path;
        const char* folder;
        const char* fileName;
        const char* eventName;
    };
    const Case cases[] = {
        {"D:\\Tools\\scan.exe", "D:\\Tools", "scan.exe", "D:/Tools/scan.exe"},
        {"C:\\a\\b\\Tamvoril.exe", "C:\\a\\b", "Tamvoril.exe", "C:/a/b/Tamvoril.exe"},
        // 乗 is 81 5C: its trail byte is no path separator.
        {"C:\\\x81\x5C\\Tool.exe", "C:\\\x81\x5C", "Tool.exe", "C:/\x81\x5C/Tool.exe"},
        {"C:\\dir\\\x81\x5C.exe", "C:\\dir", "\x81\x5C.exe", "C:/dir/\x81\x5C.exe"},
        {"scan.exe", "", "scan.exe", "/scan.exe"},
        // A root keeps its backslash: "C:" alone is the current folder of drive C.
        // The event name is still the path itself.
        {"C:\\Tamvoril.exe", "C:\\", "Tamvoril.exe", "C:/Tamvoril.exe"},
        {"C:\\\x81\x5C.exe", "C:\\", "\x81\x5C.exe", "C:/\x81\x5C.exe"},
        {"\\\\?\\C:\\Tamvoril.exe", "\\\\?\\C:\\", "Tamvoril.exe", "//?/C:/Tamvoril.exe"},
        {"\\Tamvoril.exe", "\\", "Tamvoril.exe", "/Tamvoril.exe"},
        // A share names its root without the backslash too.
        {"\\\\server\\share\\Tamvoril.exe", "\\\\server\\share", "Tamvoril.exe",
         "//server/share/Tamvoril.exe"},
        // 0x80 is a character of its own: the backslash after it separates.
        {"C:\\\x80\\Tool.exe", "C:\\\x80", "Tool.exe", "C:/\x80/Tool.exe"},
        {"C:\\dir\\\x80.exe", "C:\\dir", "\x80.exe", "C:/dir/\x80.exe"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.path);
        ProgramPathParts parts = SplitProgramPath(c.path);
        CHECK(parts.folder == c.folder);
        CHECK(parts.fileName == c.fileName);
        CHECK(EventNameFromProgramPath(c.path) == c.eventName);
    }
}

TEST_CASE("a file name goes into a folder with one backslash between them")
{
    struct Case {
        const char* folder;
        const char* fileName;
        const char* path;
    };
    const Case cases[] = {
        {"C:\\Tools", "a.lnk", "C:\\Tools\\a.lnk"},
        {"C:\\", "a.lnk", "C:\\a.lnk"},
        {"\\\\server\\share", "a.lnk", "\\\\server\\share\\a.lnk"},
        // 乗 (81 5C) ends the folder: its trail byte is no backslash.
        {"C:\\\x81\x5C", "a.lnk", "C:\\\x81\x5C\\a.lnk"},
        {"", "a.lnk", "\\a.lnk"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.folder);
        CHECK(PathInFolder(c.folder, c.fileName) == c.path);
    }
}

TEST_CASE("the time limit counts unsigned tick differences, across a wrap too")
{
    struct Case {
        DWORD start;
        DWORD now;
        DWORD limit;
        bool reached;
    };
    const Case cases[] = {
        {1000, 1099, 100, false},
        {1000, 1100, 100, true},
        {1000, 1000, 0, true},
        // Wrapping to 0 in the middle of the wait.
        {0xFFFFFFC0u, 0xFFFFFFD0u, 100, false},
        {0xFFFFFFC0u, 0x00000010u, 100, false},
        {0xFFFFFFC0u, 0x00000024u, 100, true},
        {0xFFFFFFC0u, 0x00001000u, 100, true},
        // Passing 2^31.
        {0x7FFFFFF0u, 0x80000010u, 100, false},
        {0x7FFFFFF0u, 0x80000054u, 100, true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.start);
        CAPTURE(c.now);
        CHECK(TimeLimitReached(c.start, c.now, c.limit) == c.reached);
    }
    CHECK(EffectiveTimeLimit(std::nullopt) == 31536000u);
    CHECK(EffectiveTimeLimit(-1) == 31536000u);
    CHECK(EffectiveTimeLimit(100) == 100u);
}
