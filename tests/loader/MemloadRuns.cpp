#include "tests/loader/MemloadRuns.h"

#include <algorithm>
#include <sstream>

#include "common/Owner.h"
#include "tests/support/TestSupport.h"

namespace loadertest {

unsigned long RunAndCapture(const std::string& commandLine, std::string& output, DWORD timeoutMs)
{
    output.clear();
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return ~0ul;
    KernelHandle reader(readEnd), writer(writeEnd);
    SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writer.get();
    startup.hStdError = writer.get();
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION info = {};
    WideString line = test::Wide(commandLine);
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
        return ~0ul;
    KernelHandle process(info.hProcess), thread(info.hThread);
    writer.reset(); // the child holds the only write end now, so reading ends with it
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(reader.get(), nullptr, 0, nullptr, &available, nullptr))
            break; // the child closed its end
        if (available > 0) {
            char buffer[4096];
            DWORD got = 0;
            if (!ReadFile(reader.get(), buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr))
                break;
            output.append(buffer, got);
            continue;
        }
        if (GetTickCount() - start > timeoutMs) {
            TerminateProcess(process.get(), ~0u);
            WaitForSingleObject(process.get(), 5000);
            return ~0ul;
        }
        Sleep(5);
    }
    DWORD code = ~0ul;
    if (WaitForSingleObject(process.get(), timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.get(), &code);
    else
        TerminateProcess(process.get(), ~0u);
    return code;
}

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
            verdict.system = line.substr(11);
        } else if (StartsWith(line, "compare: ") && !current.empty()) {
            verdict.last = line.substr(9);
            if (StartsWith(verdict.last, "only the system loads: "))
                verdict.ours = verdict.last.substr(23);
            verdicts[current] = verdict;
            current.clear();
        }
    }
}

} // namespace loadertest
