// Measures how often the in-memory loader and the system loader disagree on
// whether a damaged DLL can be loaded: a fixed-seed sample of structure-aware
// variants of real DLLs, written to files and judged by memload --compare
// (the in-memory loader without the entry point against
// LoadLibraryExA(DONT_RESOLVE_DLL_REFERENCES), both away from the preferred
// base), in child processes, so that a fault of the system loader on a
// hostile image ends a child, not this test.
#include <doctest/doctest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/loader/ImageBytes.h"
#include "tests/loader/ImageMutator.h"
#include "tests/loader/MemloadRuns.h"
#include "tests/support/TestSupport.h"

using namespace loadertest;

namespace {

constexpr int kVariantsPerImage = 400;
constexpr int kBatchLength = 100;

// The kind of a reason text: its words before the first number.
std::string KindOf(const std::string& reason)
{
    std::string kind;
    for (char c : reason) {
        if ((c >= '0' && c <= '9') || c == '!')
            break;
        kind += c;
    }
    return kind;
}

} // namespace

TEST_CASE("on a fixed sample of damaged real DLLs, the in-memory loader and the system loader agree")
{
    const test::ScratchFolder scratch("agreement");
    const std::string& folder = scratch.Path();
    REQUIRE(!folder.empty());
    std::vector<std::string> paths;
    std::map<std::string, std::string> descriptions;
    std::map<std::string, CompareVerdict> verdicts;
    for (const char* name : {"version.dll", "zlib1.dll", "msimg32.dll", "wsock32.dll"}) {
        std::vector<uint8_t> original = ReadFileBytes(SystemPath(name));
        REQUIRE(original.size() > 4096);
        // A file marked as one of Wine's own builtins would be swapped for the
        // builtin of its name: without the mark it is loaded as it is.
        static const char mark[] = "Wine builtin DLL";
        auto at = std::search(original.begin(), original.begin() + 0x80, mark, mark + sizeof mark - 1);
        if (at != original.begin() + 0x80)
            std::fill(at, at + sizeof mark - 1, ' ');
        ImageMutator mutator(original, 0x5EED0000ull + original.size());
        std::vector<uint8_t> variant;
        // A batch of files at a time, each judged and deleted before the next is written.
        for (int first = 0; first < kVariantsPerImage; first += kBatchLength) {
            std::vector<std::string> batch;
            for (int n = first; n < kVariantsPerImage && n < first + kBatchLength; ++n) {
                mutator.Next(variant);
                const std::string path = folder + "\\" + std::string(name, std::strlen(name) - 4) + "-" +
                                         std::to_string(n) + ".dll";
                WriteFileBytes(path, variant);
                batch.push_back(path);
                descriptions[path] = mutator.Description();
            }
            while (!batch.empty()) {
                CompareWithSystem(batch, verdicts, 60000);
                size_t done = 0;
                while (done < batch.size() && verdicts.count(batch[done]))
                    ++done;
                if (done < batch.size()) {
                    // This file ended its child: once more alone, then the batch goes on after it.
                    CompareWithSystem({batch[done]}, verdicts, 60000);
                    ++done;
                }
                batch.erase(batch.begin(), batch.begin() + done);
            }
            for (int n = first; n < kVariantsPerImage && n < first + kBatchLength; ++n) {
                const std::string path = folder + "\\" + std::string(name, std::strlen(name) - 4) + "-" +
                                         std::to_string(n) + ".dll";
                DeleteFileA(path.c_str());
                paths.push_back(path);
            }
        }
    }

    std::map<std::string, int> agreed;    // by outcome
    std::map<std::string, int> disagreed; // by direction and reason kind
    std::string listing;
    int exportDifferences = 0;
    for (const std::string& path : paths) {
        auto it = verdicts.find(path);
        // A child that never came back from an image: the system loader hung on it.
        const CompareVerdict v =
            it != verdicts.end() ? it->second : CompareVerdict{"", "", "loader never returned", "", {}};
        if (v.last == "both refuse") {
            ++agreed["both refuse"];
        } else if (v.last.find(" exports, ") != std::string::npos) {
            ++agreed["both load"];
            if (v.last.find(", 0 differ") == std::string::npos)
                ++exportDifferences;
        } else {
            // A fault of the system loader counts against agreement too.
            const std::string key = StartsWith(v.last, "only the system loads")
                                        ? "only the system loads: " + KindOf(v.ours)
                                        : "only memload loads, the system " + KindOf(v.system);
            ++disagreed[key];
            listing +=
                "\n  " + path.substr(path.find_last_of('\\') + 1) + " [" + descriptions[path] + "] " +
                (StartsWith(v.last, "only the system loads") ? v.last
                                                             : "only memload loads, the system " + v.system);
        }
    }

    int disagreements = 0;
    std::string table;
    for (const auto& d : disagreed) {
        disagreements += d.second;
        table += "\n  " + std::to_string(d.second) + " " + d.first;
    }
    MESSAGE(paths.size() << " variants: " << agreed["both load"] << " loaded by both (" << exportDifferences
                         << " of them with an export answered differently), " << agreed["both refuse"]
                         << " refused by both, " << disagreements << " disagreements:" << table << listing);
    // Fewer than 1 in 100.
    CHECK(disagreements * 100 < static_cast<int>(paths.size()));
}
