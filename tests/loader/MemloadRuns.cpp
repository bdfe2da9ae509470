/*
 * Runs memload --compare once for all paths and folds its output into one CompareVerdict per file.
 * Lines are read in order: a "memload: " line opens a file and resets the verdict, detail lines
 * fill its fields, and the "compare: " line stores it, so a file whose compare line never arrives
 * gets no entry.
 */
#include "tests/loader/MemloadRuns.h"

#include <sstream>

#include "tests/support/TestSupport.h"

namespace loadertest {

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

void CompareWithSystem(const std::vector<std::string>& paths, std::map<std::string, CompareVerdict>& verdicts,
                       DWORD timeoutMs)
{
    std::string command = "\"" + test::BinDir() + "\\memload.exe\" --compare";
    for (const std::string& path : paths)
        command += " \"" + path + "\"";
    std::string output;
    RunAndCapture(command, output, timeoutMs);
    std::istringstream lines(output);
    std::string line, current;
    CompareVerdict verdict;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (StartsWith(line, "memload: ")) {
            // The path lies between "memload: " (9 characters) and the last " (", so a path that
            // itself holds " (" stays whole.
            current = line.substr(9, line.rfind(" (") - 9);
            verdict = CompareVerdict();
        } else if (StartsWith(line, "differ: ")) {
            verdict.differ.push_back(line.substr(8));
        } else if (StartsWith(line, "memload cannot bind its imports: ")) {
            verdict.unbound = line.substr(33);
        } else if (StartsWith(line, "memload refuses: ")) {
            verdict.ours = line.substr(17);
        } else if (StartsWith(line, "the system refuses: ") ||
                   StartsWith(line, "the system loader faults: ")) {
            // Both prefixes begin with "the system " (11 characters), so system keeps "refuses:
            // ..." or "loader faults: ...".
            verdict.system = line.substr(11);
        } else if (StartsWith(line, "compare: ") && !current.empty()) {
            verdict.last = line.substr(9);
            // This verdict has no "memload refuses" line of its own, so memload's reason is taken
            // from past the 23-character prefix.
            if (StartsWith(verdict.last, "only the system loads: "))
                verdict.ours = verdict.last.substr(23);
            verdicts[current] = verdict;
            current.clear();
        }
    }
}

} // namespace loadertest
