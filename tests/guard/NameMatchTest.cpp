// The rules of the guard that need no window: file-name comparison, the name
// formed from the program's path, and the search's time limit.
#include <doctest/doctest.h>

#include "app/ProcessWindows.h"
#include "app/ProgramPath.h"
#include "tests/support/TestSupport.h"

TEST_CASE("file names compare case-insensitively over every script, one character for one")
{
    struct Case {
        const wchar_t* listed;
        const wchar_t* wanted;
        bool caseSensitive;
        bool equal;
    };
    const Case cases[] = {
        {L"Tamvoril.exe", L"Tamvoril.exe", false, true},
        {L"SCAN.EXE", L"scan.exe", false, true},
        {L"SCAN.EXE", L"scan.exe", true, false},
        {L"Scan.exe", L"Scan.exe", true, true},
        {L"ТАМВОРИЛ.EXE", L"тамворил.exe", false, true},
        {L"ТАМВОРИЛ.EXE", L"тамворил.exe", true, false},
        {L"ΣΚΑΝΕΡ.exe", L"σκανερ.exe", false, true},
        {L"ÄRGER.EXE", L"ärger.exe", false, true},
        {L"ＳＣＡＮ.exe", L"ｓｃａｎ.exe", false, true},
        {L"扫描仪.EXE", L"扫描仪.exe", false, true},
        {L"扫描仪.exe", L"扫描.exe", false, false},
        // In GBK 華 is C8 41 and 萢 C8 61: they differ only where a byte looks like a letter.
        {L"華.exe", L"萢.exe", false, false},
        // A character beyond the BMP, a surrogate pair, matches itself only.
        {L"\U00020000.exe", L"\U00020000.EXE", false, true},
        {L"\U00020000.exe", L"\U00020001.exe", false, false},
        {L"STRASSE.exe", L"straße.exe", false, false},
        {L"scan.exe", L"scan.ex", false, false},
        {L"scan.exe", L"", false, false},
    };
    for (const Case& c : cases) {
        CAPTURE(test::Utf8(c.listed));
        CAPTURE(test::Utf8(c.wanted));
        CHECK(ExeNamesEqual(c.listed, c.wanted, c.caseSensitive) == c.equal);
        CHECK(ExeNamesEqual(c.wanted, c.listed, c.caseSensitive) == c.equal);
    }
}

TEST_CASE("the event name is formed from the program's folder and file name")
{
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
        const wchar_t* fileName;
        const wchar_t* eventName;
    };
    const Case cases[] = {
        {L"D:\\Tools\\scan.exe", L"D:\\Tools", L"scan.exe", L"D:/Tools/scan.exe"},
        {L"C:\\a\\b\\Tamvoril.exe", L"C:\\a\\b", L"Tamvoril.exe", L"C:/a/b/Tamvoril.exe"},
        // In GBK the second byte of 乗 is 0x5C, a backslash's code.
        {L"C:\\乗\\Tool.exe", L"C:\\乗", L"Tool.exe", L"C:/乗/Tool.exe"},
        {L"C:\\dir\\乗.exe", L"C:\\dir", L"乗.exe", L"C:/dir/乗.exe"},
        {L"C:\\عربي\\Tamvoril.exe", L"C:\\عربي", L"Tamvoril.exe", L"C:/عربي/Tamvoril.exe"},
        {L"C:\\\U00020000\\Тамворил.exe", L"C:\\\U00020000", L"Тамворил.exe", L"C:/\U00020000/Тамворил.exe"},
        {L"scan.exe", L"", L"scan.exe", L"/scan.exe"},
        // A root keeps its backslash: "C:" alone is the current folder of drive C.
        // The event name is still the path itself.
        {L"C:\\Tamvoril.exe", L"C:\\", L"Tamvoril.exe", L"C:/Tamvoril.exe"},
        {L"\\\\?\\C:\\Tamvoril.exe", L"\\\\?\\C:\\", L"Tamvoril.exe", L"//?/C:/Tamvoril.exe"},
        {L"\\Tamvoril.exe", L"\\", L"Tamvoril.exe", L"/Tamvoril.exe"},
        // A share names its root without the backslash too.
        {L"\\\\server\\share\\Tamvoril.exe", L"\\\\server\\share", L"Tamvoril.exe",
         L"//server/share/Tamvoril.exe"},
    };
    for (const Case& c : cases) {
        CAPTURE(test::Utf8(c.path));
        ProgramPathParts parts = SplitProgramPath(c.path);
        CHECK(parts.folder == c.folder);
        CHECK(parts.fileName == c.fileName);
        CHECK(EventNameFromProgramPath(c.path) == c.eventName);
    }
}

TEST_CASE("a file name goes into a folder with one backslash between them")
{
    struct Case {
        const wchar_t* folder;
        const wchar_t* fileName;
        const wchar_t* path;
    };
    const Case cases[] = {
        {L"C:\\Tools", L"a.lnk", L"C:\\Tools\\a.lnk"},
        {L"C:\\", L"a.lnk", L"C:\\a.lnk"},
        {L"\\\\server\\share", L"a.lnk", L"\\\\server\\share\\a.lnk"},
        {L"C:\\乗", L"启动扫描仪.lnk", L"C:\\乗\\启动扫描仪.lnk"},
        {L"", L"a.lnk", L"\\a.lnk"},
    };
    for (const Case& c : cases) {
        CAPTURE(test::Utf8(c.folder));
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
