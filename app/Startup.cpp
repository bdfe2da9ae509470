#include "app/Startup.h"

#include <objbase.h>
#include <ole2.h>

#include <gdiplus.h>

#include <cstdlib>
#include <string>

#include "app/MainWindow.h"
#include "app/MessageLoop.h"
#include "app/ProgramPath.h"
#include "app/SingleInstanceGuard.h"
#include "app/SystemLook.h"
#include "app/Texts.h"
#include "appearance/ShadowImages.h"
#include "appearance/SkinEngine.h"
#include "appearance/WindowShadow.h"
#include "common/DebugTrace.h"
#include "common/WideText.h"
#include "loader/InMemoryLibrary.h"
#include "resources/skin/SkinData.h"

namespace {

// GDI+ is started once and never shut down; 0 until it has been started.
ULONG_PTR gdiplusToken = 0;

// Set once start-up has failed: from then on the exit routines do nothing,
// whoever calls them. ExitProcess skips them here, but on Windows the C
// runtime DLL may still run them while the process detaches.
bool startFailed = false;

void SetFolderToProgramFolder()
{
    const WideString folder = SplitProgramPath(ProgramFilePath()).folder;
    if (!folder.empty())
        SetCurrentDirectoryW(folder.c_str());
}

void UninitializeCom()
{
    if (!startFailed)
        OleUninitialize();
}

} // namespace

void CreateGlobals()
{
    SkinLibrary = new InMemoryLibrary;
    ShadowImage5 = new GdipImage;
    ShadowImage10 = new GdipImage;
}

void ReleaseGlobals()
{
    static bool released = false;
    if (released || startFailed)
        return;
    released = true;
    // The mapped image stays: only the object that refers to it goes.
    delete SkinLibrary;
    SkinLibrary = nullptr;
    SkinEngine::ReleaseKeptSkin();
    delete ShadowImage5;
    ShadowImage5 = nullptr;
    delete ShadowImage10;
    ShadowImage10 = nullptr;
}

// The start-up steps go on whatever the one before did; a failure only leaves
// a line for whoever debugs the program.
void LoadSkinLibrary()
{
    SetLastError(0);
    if (!SkinLibrary->Load(&SkinLibraryImage))
        TraceLine("skin library not loaded, error ").Decimal(GetLastError()).Write();
}

void StartGdiplus()
{
    Gdiplus::GdiplusStartupInput input; // version 1, no debug callback, background thread on
    if (gdiplusToken != 0)
        return;
    const Gdiplus::Status status = Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr);
    if (status != Gdiplus::Ok)
        TraceLine("GDI+ not started, status ").Decimal(status).Write();
}

void ApplyAppearance(HWND host, std::optional<int32_t> size, std::optional<int32_t> opacity)
{
    Dress(host, ChooseAppearance(ReadSystemLook(), size, opacity));
}

void Dress(HWND host, const Appearance& appearance)
{
    SkinEngine::AttachRes(appearance.skin, nullptr, 0, 0, 0);
    SkinEngine::SetWindowAlpha(host, appearance.opacity);
    // A size below 1 takes the shadow away; a later call makes it anew.
    WindowShadow::Attach(host, 0x808080, appearance.shadowSize);
}

void OnSystemLookChanged(HWND window) { ApplyAppearance(window, std::nullopt, std::nullopt); }

void OnMainWindowCreated(HWND window)
{
    WideString eventName = L"vorlinq";
    SingleInstanceGuard(&eventName, std::nullopt, nullptr, std::nullopt, true);
    ApplyAppearance(window, std::nullopt, std::nullopt);
}

int RunProgram()
{
    OleInitialize(nullptr);
    // Registered first so that it runs last, after the program-wide objects are gone.
    std::atexit(UninitializeCom);
    SetFolderToProgramFolder();
    CreateGlobals();
    std::atexit(ReleaseGlobals);
    LoadSkinLibrary();
    StartGdiplus();

    HWND window = MainWindow::Create(OnMainWindowCreated, OnSystemLookChanged);
    if (!window) {
        TraceLine("main window not created, error ").Decimal(GetLastError()).Write();
        // The failure path ends at once: the exit routines are not to run.
        startFailed = true;
        MessageBoxW(nullptr, WideFromGbk(texts::kWindowFailed).c_str(),
                    WideFromGbk(texts::kErrorTitle).c_str(), MB_ICONERROR);
        ExitProcess(static_cast<UINT>(-1));
    }
    return IsWindow(window) ? RunMessageLoop() : 0;
}
