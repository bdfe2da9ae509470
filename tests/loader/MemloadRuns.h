// Runs memload for the loader tests: memload --compare, whose verdicts it
// reads, and any command line with its output captured.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace loadertest {

using test::RunAndCapture;

bool StartsWith(const std::string& text, const std::string& prefix);

// What memload --compare said of one file.
struct CompareVerdict {
    std::string last;                // the "compare: ..." line
    std::string ours;                // why memload refused, if it did (also when only the system loads)
    std::string system;              // "refuses: ..." or "loader faults: ..." when the system did not load it
    std::string unbound;             // why the imports could not be bound, if they could not
    std::vector<std::string> differ; // "differ: ..." lines
};

// Runs memload --compare on paths in one child process and adds a verdict per
// file it finished, keyed by the path as memload prints it. A memload that
// does not come back in time leaves the files after it without one.
void CompareWithSystem(const std::vector<std::string>& paths, std::map<std::string, CompareVerdict>& verdicts,
                       DWORD timeoutMs);

} // namespace loadertest
