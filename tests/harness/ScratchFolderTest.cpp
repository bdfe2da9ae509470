// Scratch folders go with their owners, with all they hold, and only after
// the program run from them has ended.
#include <doctest/doctest.h>

#include <optional>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

bool WriteText(const std::string& path, const std::string& text)
{
    KernelHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

bool ProcessEnded(DWORD processId)
{
    KernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
    return !process || WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

} // namespace

TEST_CASE("a scratch folder goes with its files and subfolders, read-only ones too, when its last owner goes")
{
    std::string path;
    {
        std::optional<test::ScratchFolder> first(std::in_place, "harness");
        path = first->Path();
        REQUIRE(!path.empty());
        REQUIRE(test::FileExists(path));
        REQUIRE(CreateDirectoryA((path + "\\inner").c_str(), nullptr));
        REQUIRE(CreateDirectoryA((path + "\\inner\\deeper").c_str(), nullptr));
        REQUIRE(WriteText(path + "\\top.txt", "top"));
        REQUIRE(WriteText(path + "\\inner\\deeper\\\xC9\xA8\xC3\xE8.txt", "GBK name"));
        REQUIRE(WriteText(path + "\\inner\\locked.txt", "read-only"));
        REQUIRE(SetFileAttributesA((path + "\\inner\\locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));

        test::ScratchFolder second("harness");
        const std::string replaced = second.Path();
        second = std::move(*first);
        CHECK_FALSE(test::FileExists(replaced));
        first.reset();
        CHECK(test::FileExists(path + "\\inner\\locked.txt"));
    }
    CHECK_FALSE(test::FileExists(path));
}

TEST_CASE("a running program's folder goes after the program has been ended")
{
    std::string path;
    DWORD processId = 0;
    {
        test::RunningProgram run = test::StartProgram("harness");
        REQUIRE(run.window != nullptr);
        path = run.folder.Path();
        processId = run.process.Id();
        REQUIRE(test::FileExists(path + "\\Tamvoril.exe"));
    }
    CHECK(ProcessEnded(processId));
    CHECK_FALSE(test::FileExists(path));
}
