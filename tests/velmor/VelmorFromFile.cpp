// The skin library loaded by the system from velmor.dll beside the test.
#include "tests/velmor/VelmorUnderTest.h"

#include "tests/support/TestSupport.h"

VelmorUnderTest::VelmorUnderTest()
{
    HMODULE module = LoadLibraryA((test::BinDir() + "\\velmor.dll").c_str());
    // The handle is kept even when null, so the destructor frees the library only if it actually
    // loaded.
    library_ = module;
    if (!module)
        return;
    // A missing export leaves its pointer null, and Loaded() then reports false; the double cast
    // turns GetProcAddress's result into the typed function pointer.
    exports_.attachRes = reinterpret_cast<AttachResFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "Velmor_AttachRes")));
    exports_.setWindowAlpha = reinterpret_cast<SetWindowAlphaFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "Velmor_SetWindowAlpha")));
}

VelmorUnderTest::~VelmorUnderTest()
{
    if (library_)
        FreeLibrary(static_cast<HMODULE>(library_));
}
