// Guards the test environment itself: the prefix must run with the Chinese
// ANSI code page, or every text test below would be meaningless.
#include <doctest/doctest.h>

#include <windows.h>

TEST_CASE("the ANSI code page is GBK (936)") { CHECK(GetACP() == 936u); }

TEST_CASE("GBK text converts to the expected UTF-16")
{
    // "扫描仪" in GBK.
    const char gbk[] = "\xC9\xA8\xC3\xE8\xD2\xC7";
    wchar_t wide[8] = {};
    int n = MultiByteToWideChar(CP_ACP, 0, gbk, -1, wide, 8);
    REQUIRE(n == 4);
    CHECK(wide[0] == 0x626B);
    CHECK(wide[1] == 0x63CF);
    CHECK(wide[2] == 0x4EEA);
}
