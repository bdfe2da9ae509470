// waitpaint CLASS [TIMEOUT_MS]: waits until a visible top-level window of the
// class has been painted, children included, and its thread is back in its
// message loop; for scripts that take a screenshot of it. Exit code 0 when it
// has, 1 when the time (default 60000 ms) ran out, 2 when the arguments are wrong.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

// True once the window's thread has taken a message sent now: it is not
// hung and has come back to its message loop since anything it did before.
bool RoundTrip(HWND window)
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
}

BOOL CALLBACK FindUnpaintedChild(HWND child, LPARAM found)
{
    if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE)) {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}

bool Painted(HWND window)
{
    if (!IsWindowVisible(window) || !RoundTrip(window) || GetUpdateRect(window, nullptr, FALSE))
        return false;
    bool unpainted = false;
    EnumChildWindows(window, FindUnpaintedChild, reinterpret_cast<LPARAM>(&unpainted));
    // The update region empties when painting begins: a second round trip
    // waits for the painting to end.
    return !unpainted && RoundTrip(window);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: waitpaint CLASS [TIMEOUT_MS]\n");
        return 2;
    }
    const char* className = argv[1];
    char* end = nullptr;
    const unsigned long timeout = argc == 3 ? strtoul(argv[2], &end, 10) : 60000;
    if (argc == 3 && (end == argv[2] || *end != '\0')) {
        fprintf(stderr, "waitpaint: the time-out must be a number of milliseconds\n");
        return 2;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        HWND window = FindWindowA(className, nullptr);
        if (window && Painted(window))
            return 0;
        if (GetTickCount() - start >= timeout) {
            fprintf(stderr, "waitpaint: no painted window of class %s within %lu ms\n", className, timeout);
            return 1;
        }
        Sleep(50);
    }
}
