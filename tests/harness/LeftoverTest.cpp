// Run after every other test: none of them may leave a scratch folder (and
// so a copy of the program) in the prefix's temporary folder. What is found is
// removed, so that one broken run does not fail the next.
#include <doctest/doctest.h>

#include <string>

#include "tests/support/TestSupport.h"

TEST_CASE("the tests left no scratch folder behind")
{
    const std::vector<std::string> left = test::ScratchFoldersPresent();
    std::string names;
    for (const std::string& folder : left) {
        names += "\n  " + folder;
        test::RemoveFolderTree(folder);
    }
    CAPTURE(names);
    CHECK(left.empty());
    CHECK(test::ScratchFoldersPresent().empty());
}
