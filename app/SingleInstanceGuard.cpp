#include "app/SingleInstanceGuard.h"

#include <cstdlib>

#include "app/MainWindow.h"
#include "app/ProcessWindows.h"
#include "app/ProgramPath.h"
#include "common/WideText.h"

namespace {

// "对不起,该进程已打开!"
const char kDefaultNoticeText[] =
    "\xB6\xD4\xB2\xBB\xC6\xF0,\xB8\xC3\xBD\xF8\xB3\xCC\xD2\xD1\xB4\xF2\xBF\xAA!";
// "友情提醒:"
const char kNoticeTitle[] = "\xD3\xD1\xC7\xE9\xCC\xE1\xD0\xD1:";

// Creates the marker or opens the one a running copy made, in one step, so
// that of copies started together exactly one sees itself as the first.
// The handle is never closed: the marker must live as long as this process.
bool AnotherCopyRuns(const WideString& eventName)
{
    SetLastError(ERROR_SUCCESS);
    HANDLE marker = CreateEventW(nullptr, FALSE, FALSE, eventName.c_str());
    return marker != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
}

void ShowNotice(WideString* noticeText, std::optional<uint32_t> noticeStyle)
{
    const WideString text = noticeText ? *noticeText : WideFromGbk(kDefaultNoticeText);
    UINT style = noticeStyle.value_or(0);
    if (!(style & MB_SYSTEMMODAL))
        style |= MB_TASKMODAL;
    MessageBoxW(nullptr, text.c_str(), WideFromGbk(kNoticeTitle).c_str(), style);
}

} // namespace

void SingleInstanceGuard(WideString* eventName, std::optional<bool> showNotice, WideString* noticeText,
                         std::optional<uint32_t> noticeStyle, std::optional<bool> activateFirst)
{
    const WideString programPath = ProgramFilePath();
    WideString name = eventName ? *eventName : WideString();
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
