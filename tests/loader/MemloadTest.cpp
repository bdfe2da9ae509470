// Runs the memload tool on fixtures and on broken copies of them and checks
// what it reports and its exit code.
#include <doctest/doctest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/loader/LoaderTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace loadertest;

namespace {

std::string Memload(const std::string& arguments)
{
    return "\"" + test::BinDir() + "\\memload.exe\" " + arguments;
}

void ReplaceText(std::vector<uint8_t>& image, const std::string& from, const std::string& to)
{
    auto at = std::search(image.begin(), image.end(), from.begin(), from.end());
    REQUIRE(at != image.end());
    std::copy(to.begin(), to.end(), at);
}

} // namespace

TEST_CASE("memload reports base, entry point and exports of a loadable DLL")
{
    std::string output;
    const std::string dll = test::BinDir() + "\\loader_basic.dll";
    CHECK(RunAndCapture(Memload("\"" + dll + "\" Add 5 Nowhere 01"), output) == 0);
    CAPTURE(output);
    CHECK(output.find("loaded at 0x63500000 (preferred 0x63500000, not relocated)") != std::string::npos);
    CHECK(output.find("entry point: 0x635010C0") != std::string::npos);
    CHECK(output.find("export Add: 0x63501000") != std::string::npos);
    CHECK(output.find("export 5: 0x63501020") != std::string::npos);
    CHECK(output.find("export Nowhere: not found") != std::string::npos);
    CHECK(output.find("export 01: not found") != std::string::npos);
}

TEST_CASE("memload names the reason an image is refused")
{
    const auto basic = ReadFixture("loader_basic.dll");
    const uint32_t nt = GetU32(basic, 60);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated", std::vector<uint8_t>(basic.begin(), basic.begin() + 200),
                     "refused: the NT headers (e_lfanew + 248) end at 0x178, past the data's 0xC8 bytes"});
    auto notExecutable = basic;
    notExecutable[nt + 22] &= 0xFD;
    cases.push_back({"not executable", notExecutable,
                     "refused: FileHeader.Characteristics 0x230C lacks 0x0002 (executable image)"});
    auto missingImport = basic;
    ReplaceText(missingImport, "Triple", "Tripla");
    cases.push_back({"missing import", missingImport,
                     "refused: the imported function loader_target.dll!Tripla was not found"});
    auto wildRelocation = basic;
    PutU32(wildRelocation, static_cast<uint32_t>(FileOffsetOfRva(basic, 0x7000)), 0x7FFFF000);
    cases.push_back(
        {"wild relocation", wildRelocation,
         "refused: the relocation block at RVA 0x7000 targets RVA 0x7FFFF036, outside the image's "
         "0x8000 bytes"});
    cases.push_back({"refusing entry", ReadFixture("loader_refuse.dll"),
                     "refused: the entry point at RVA 0x1010 refused the attach call (returned 0)"});

    const test::ScratchFolder scratch("memload");
    const std::string& folder = scratch.Path();
    REQUIRE(!folder.empty());
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        const std::string path = folder + "\\image.dll";
        WriteFileBytes(path, c.bytes);
        std::string output;
        CHECK(RunAndCapture(Memload("\"" + path + "\" Add"), output) == 1);
        CAPTURE(output);
        CHECK(output.find(c.reason) != std::string::npos);
        CHECK(output.find("export") == std::string::npos);
    }

    std::string output;
    CHECK(RunAndCapture(Memload("\"" + folder + "\\absent.dll\""), output) == 2);
    CHECK(RunAndCapture(Memload(""), output) == 2);
}
