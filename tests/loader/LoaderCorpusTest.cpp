// Compares the in-memory loader with the system loader on every DLL of the
// prefix's system32 (memload --compare in batches of child processes): every
// DLL that the system loader can load must load in memory too, its imports
// bound, with every export, by name and by ordinal, at the same RVA or
// resolving to the same address. DLLs that the system cannot load here are
// listed as skipped.
#include <doctest/doctest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/Owner.h"
#include "tests/loader/ImageBytes.h"
#include "tests/loader/MemloadRuns.h"
#include "tests/support/TestSupport.h"

using namespace loadertest;

namespace {

constexpr size_t kBatchLength = 120;

std::vector<std::string> CorpusFiles()
{
    std::vector<std::string> paths;
    const std::string folder = SystemPath("");
    WIN32_FIND_DATAA found;
    FindHandle search(FindFirstFileA((folder + "*.dll").c_str(), &found));
    if (!search)
        return paths;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            paths.push_back(folder + found.cFileName);
    } while (FindNextFileA(search.get(), &found));
    return paths;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// memload --compare on paths, its verdicts keyed by the lower-case path: the
// system folder's names come in either case.
void CompareBatch(const std::vector<std::string>& paths, std::map<std::string, CompareVerdict>& verdicts)
{
    std::map<std::string, CompareVerdict> found;
    CompareWithSystem(paths, found, 120000);
    for (auto& entry : found)
        verdicts[Lower(entry.first)] = std::move(entry.second);
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

// Differences that are the system's own doing, each proven below.
struct KnownDifference {
    const char* dll;
    const char* label; // as memload prints it
};
const KnownDifference kKnownDifferences[] = {{"kernel32.dll", "FT_Thunk:"}, {"kernel32.dll", "#389:"}};

} // namespace

TEST_CASE("every DLL of system32 that the system loader loads loads in memory with the same exports")
{
    const std::vector<std::string> files = CorpusFiles();
    REQUIRE(files.size() > 400);

    std::map<std::string, CompareVerdict> verdicts;
    std::vector<std::string> pending = files;
    while (!pending.empty()) {
        const std::vector<std::string> batch(pending.begin(),
                                             pending.begin() + std::min(pending.size(), kBatchLength));
        CompareBatch(batch, verdicts);
        size_t done = 0;
        while (done < batch.size() && verdicts.count(Lower(batch[done])))
            ++done;
        if (done < batch.size()) {
            // This file ended its child: once more alone, then the batch goes on after it.
            CompareBatch({batch[done]}, verdicts);
            if (!verdicts.count(Lower(batch[done])))
                FAIL_CHECK("no verdict (memload died): " << batch[done]);
            ++done;
        }
        pending.erase(pending.begin(), pending.begin() + done);
    }

    int loaded = 0, exports = 0;
    std::string skipped, differing, refusedByBoth, knownSeen;
    for (const std::string& path : files) {
        auto it = verdicts.find(Lower(path));
        if (it == verdicts.end())
            continue;
        const CompareVerdict& v = it->second;
        const std::string name = Lower(BaseName(path));
        if (v.last == "both refuse") {
            refusedByBoth += "\n  " + name + ": " + v.ours + " (the system " + v.system + ")";
            continue;
        }
        if (v.last == "only memload loads") {
            skipped += "\n  " + name + ": the system cannot load it here (it " + v.system + ")";
            continue;
        }
        if (StartsWith(v.last, "only the system loads: ")) {
            differing +=
                "\n  " + name + ": refused in memory although the system loads it: " + v.last.substr(23);
            continue;
        }
        ++loaded;
        exports += std::atoi(v.last.c_str());
        if (!v.unbound.empty())
            differing += "\n  " + name + ": its imports cannot be bound: " + v.unbound;
        for (const std::string& difference : v.differ) {
            bool known = false;
            for (const KnownDifference& k : kKnownDifferences)
                known |= name == k.dll && StartsWith(difference, k.label) &&
                         difference.find("system 0x00000000") != std::string::npos;
            if (known)
                knownSeen += "\n  " + name + ": " + difference;
            else
                differing += "\n  " + name + ": " + difference;
        }
    }
    MESSAGE(files.size() << " DLLs: " << loaded << " loaded by both with " << exports
                         << " exports compared; skipped:" << (skipped.empty() ? " none" : skipped)
                         << "\nrefused by both:" << (refusedByBoth.empty() ? " none" : refusedByBoth));
    CAPTURE(differing);
    CHECK(differing.empty());
    CHECK(loaded > 400);

    if (knownSeen.empty())
        return;
    // The known differences: kernel32 forwards FT_Thunk (ordinal 389) to
    // krnl386.exe16.FT_Thunk. Wine's own GetProcAddress cannot resolve that
    // forwarder, while LoadLibraryA of the named library and GetProcAddress
    // in it, as the in-memory loader resolves forwarders, find it.
    MESSAGE("differences of the system's own doing:" << knownSeen);
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    CHECK(reinterpret_cast<void*>(GetProcAddress(kernel32, "FT_Thunk")) == nullptr);
    HMODULE krnl386 = LoadLibraryA("krnl386.exe16");
    REQUIRE(krnl386 != nullptr);
    CHECK(reinterpret_cast<void*>(GetProcAddress(krnl386, "FT_Thunk")) != nullptr);
}
