// Guards the test environment itself: the prefix must run with the Chinese
// ANSI code page, or every text test below would be meaningless; and the
// GDI object count that the leak checks rely on must count.
#include <doctest/doctest.h>

#include <windows.h>

#include "tests/support/TestSupport.h"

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

namespace {

HGDIOBJ made[6];

void MakeOneOfEach()
{
    made[0] = CreateSolidBrush(RGB(1, 2, 3));
    made[1] = CreatePen(PS_SOLID, 1, 0);
    made[2] = CreateRectRgn(0, 0, 2, 2);
    made[3] = CreateCompatibleDC(nullptr);
    made[4] = CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "");
    made[5] = CreateBitmap(4, 4, 1, 32, nullptr);
}

void DeleteFrom(int first)
{
    for (int i = first; i < 6; ++i) {
        if (i == 3)
            DeleteDC(static_cast<HDC>(made[i]));
        else
            DeleteObject(made[i]);
    }
}

} // namespace

TEST_CASE("the GDI object count follows what is made and deleted")
{
    // The first font and DC make objects the system keeps for good.
    MakeOneOfEach();
    DeleteFrom(0);
    const int before = test::GdiObjectCount();
    REQUIRE(before > 0);
    MakeOneOfEach();
    CHECK(test::GdiObjectCount() == before + 6);
    DeleteObject(made[0]);
    DeleteObject(made[1]);
    DeleteObject(made[2]);
    CHECK(test::GdiObjectCount() == before + 3);
    DeleteFrom(3);
    CHECK(test::GdiObjectCount() == before);
}
