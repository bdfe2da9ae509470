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
#include <sstream>
#include <string>
#include <vector>

#include "tests/loader/LoaderTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace loadertest;

namespace {

constexpr int kVariantsPerImage = 400;
constexpr int kBatchLength = 100;

struct Verdict {
    std::string last;        // the "compare: ..." line, "" when the child died
    std::string ours;        // memload's reason when it refused
    std::string system;      // the system's error or fault
    std::string firstDiffer; // the first "differ: ..." line
};

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

void CompareBatch(const std::vector<std::string>& paths, std::map<std::string, Verdict>& verdicts)
{
    std::string command = "\"" + test::BinDir() + "\\memload.exe\" --compare";
    for (const std::string& path : paths)
        command += " \"" + path + "\"";
    std::string output;
    RunAndCapture(command, output, 60000);
    std::istringstream lines(output);
    std::string line, current;
    Verdict verdict;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (StartsWith(line, "memload: ")) {
            current = line.substr(9, line.rfind(" (") - 9);
            verdict = Verdict();
        } else if (StartsWith(line, "memload refuses: ")) {
            verdict.ours = line.substr(17);
        } else if (StartsWith(line, "the system refuses: ") ||
                   StartsWith(line, "the system loader faults: ")) {
            verdict.system = line.substr(11);
        } else if (StartsWith(line, "differ: ") && verdict.firstDiffer.empty()) {
            verdict.firstDiffer = line.substr(8);
        } else if (StartsWith(line, "compare: ") && !current.empty()) {
            verdict.last = line.substr(9);
            if (StartsWith(verdict.last, "only the system loads: "))
                verdict.ours = verdict.last.substr(23);
            verdicts[current] = verdict;
            current.clear();
        }
    }
}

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
    std::map<std::string, Verdict> verdicts;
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
                CompareBatch(batch, verdicts);
                size_t done = 0;
                while (done < batch.size() && verdicts.count(batch[done]))
                    ++done;
                if (done < batch.size()) {
                    // This file ended its child: once more alone, then the batch goes on after it.
                    CompareBatch({batch[done]}, verdicts);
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
        const Verdict v = it != verdicts.end() ? it->second : Verdict{"", "", "loader never returned", ""};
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
