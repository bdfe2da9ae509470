#include "app/SingleInstanceGuard.h"

#include <cstdlib>

#include "app/MainWindow.h"
#include "app/ProcessWindows.h"

namespace {

// "对不起,该进程已打开!"
const char kDefaultNoticeText[] =
    "\xB6\xD4\xB2\xBB\xC6\xF0,\xB8\xC3\xBD\xF8\xB3\xCC\xD2\xD1\xB4\xF2\xBF\xAA!";
// "友情提醒:"
const char kNoticeTitle[] = "\xD3\xD1\xC7\xE9\xCC\xE1\xD0\xD1:";

// Creates the marker or opens the one a running copy made, in one step, so
// that of copies started together exactly one sees itself as the first.
// The handle is never closed: the marker must live as long as this process.
bool AnotherCopyRuns(const std::string& eventName)
{
    SetLastError(ERROR_SUCCESS);
    HANDLE marker = CreateEventA(nullptr, FALSE, FALSE, eventName.c_str());
    return marker != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
}

void ShowNotice(std::string* noticeText, std::optional<uint32_t> noticeStyle)
{
    const char* text = noticeText ? noticeText->c_str() : kDefaultNoticeText;
    UINT style = noticeStyle.value_or(0);
    if (!(style & MB_SYSTEMMODAL))
        style |= MB_TASKMODAL;
    MessageBoxA(nullptr, text, kNoticeTitle, style);
}

} // namespace

void SingleInstanceGuard(std::string* eventName, std::optional<bool> showNotice, std::string* noticeText,
                         std::optional<uint32_t> noticeStyle, std::optional<bool> activateFirst)
{
    const std::string programPath = ProgramFilePath();
    std::string name = eventName ? *eventName : std::string();
    if (name.empty()) {
        name = EventNameFromProgramPath(programPath);
        if (eventName)
            *eventName = name;
    }

    if (!AnotherCopyRuns(name))
        return;

    if (showNotice.value_or(false))
        ShowNotice(noticeText, noticeStyle);

    if (activateFirst.value_or(false)) {
        HWND running = FindWindowByExeName(SplitProgramPath(programPath).fileName, MainWindow::kClassName);
        if (running && running != NoProcessWithExeName())
            BringWindowToFront(running, std::nullopt);
    }

    // The orderly end: exit() runs the registered exit routine.
    std::exit(0);
}
