// The trace line: its text and numbers, its bound, and what it hands the
// debugger, caught in this process as a debugger would be told.
#include <doctest/doctest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/DebugTrace.h"

namespace {

// The debug strings this process writes while it lives.
class DebugStringsSeen final {
public:
    DebugStringsSeen()
    {
        Seen().clear();
        // Priority 1 puts this handler first in line, so it sees each debug string before the
        // exception's own handling. Clearing first means every instance starts with an empty list.
        handler_ = AddVectoredExceptionHandler(1, &Handler);
    }
    ~DebugStringsSeen() { RemoveVectoredExceptionHandler(handler_); }
    DebugStringsSeen(const DebugStringsSeen&) = delete;
    DebugStringsSeen& operator=(const DebugStringsSeen&) = delete;
    const std::vector<std::string>& Strings() const { return Seen(); }

private:
    // A function-local static, because the static Handler has no object to write into; all
    // instances share the one list.
    static std::vector<std::string>& Seen()
    {
        static std::vector<std::string> seen;
        return seen;
    }
    // OutputDebugStringA raises DBG_PRINTEXCEPTION_C with the text's length
    // (its NUL included) and address; its own handler goes on from here.
    static LONG CALLBACK Handler(EXCEPTION_POINTERS* pointers)
    {
        const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
        if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2) {
            const auto length = static_cast<size_t>(record->ExceptionInformation[0]);
            const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
            // The reported length counts the NUL, so one is dropped: "ab" arrives as 3 and is
            // stored as "ab". A length of zero gives an empty string.
            Seen().push_back(std::string(text, length > 0 ? length - 1 : 0));
        }
        // Continuing the search lets the exception reach OutputDebugStringA's own handler, which
        // carries on as it would without this one.
        return EXCEPTION_CONTINUE_SEARCH;
    }
    void* handler_ = nullptr;
};

} // namespace

TEST_CASE("numbers in decimal and hex, after the program's name and what failed")
{
    const struct {
        uint32_t value;
        const char* decimal;
        const char* hex;
    } cases[] = {
        {0, "0", "0x00000000"},
        {7, "7", "0x00000007"},
        {1439, "1439", "0x0000059F"},
        {0x80070005u, "2147942405", "0x80070005"},
        {0xFFFFFFFFu, "4294967295", "0xFFFFFFFF"},
    };
    // Each value is checked twice: decimal without padding, and hex as eight upper-case digits
    // after "0x", so 7 gives "0x00000007".
    for (const auto& c : cases) {
        CAPTURE(c.value);
        CHECK(std::string(TraceLine("x failed, error ").Decimal(c.value).Get()) ==
              std::string("Tamvoril: x failed, error ") + c.decimal);
        CHECK(std::string(TraceLine("x failed, HRESULT ").Hex(c.value).Get()) ==
              std::string("Tamvoril: x failed, HRESULT ") + c.hex);
    }
    CHECK(std::string(TraceLine("bitmap ").Decimal(314).Text(" x ").Decimal(129).Get()) ==
          "Tamvoril: bitmap 314 x 129");
    // A null text adds nothing, leaving just the prefix.
    CHECK(std::string(TraceLine(nullptr).Text(nullptr).Get()) == "Tamvoril: ");
}

TEST_CASE("a line too long for its buffer is cut off and still ends in its line break")
{
    const std::string longText(500, 'a');
    DebugStringsSeen seen;
    TraceLine line(longText.c_str());
    line.Decimal(123456789).Hex(0xABCDEF01u).Text(longText.c_str());
    const std::string text = line.Get();
    // The 10-character "Tamvoril: " prefix plus 116 of the 500 'a's makes 126, so the number and
    // text appended later add nothing.
    CHECK(text.size() == 126);
    CHECK(text == "Tamvoril: " + std::string(116, 'a'));
    line.Write();
    REQUIRE(seen.Strings().size() == 1);
    // The cut-off line still gets its line break when written.
    CHECK(seen.Strings()[0] == text + "\n");
}

TEST_CASE("Write hands the debugger the line and its line break, once")
{
    DebugStringsSeen seen;
    TraceLine line("scanner wizard not started, error ");
    // Exactly one string reaches the handler, with "\n" added to the line's text.
    line.Decimal(2).Write();
    REQUIRE(seen.Strings().size() == 1);
    CHECK(seen.Strings()[0] == "Tamvoril: scanner wizard not started, error 2\n");
    // The line itself is left as it was.
    CHECK(std::string(line.Get()) == "Tamvoril: scanner wizard not started, error 2");
}
