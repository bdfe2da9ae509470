// The skin library mapped from the program's embedded image by the in-memory loader.
#include "tests/velmor/VelmorUnderTest.h"

#include "loader/InMemoryLibrary.h"
#include "resources/skin/SkinData.h"

VelmorUnderTest::VelmorUnderTest()
{
    auto* library = new InMemoryLibrary;
    library_ = library;
    if (!library->Load(&SkinLibraryImage))
        return;
    exports_.attachRes = reinterpret_cast<AttachResFunction>(library->GetExport("Velmor_AttachRes"));
    exports_.setWindowAlpha =
        reinterpret_cast<SetWindowAlphaFunction>(library->GetExport("Velmor_SetWindowAlpha"));
}

VelmorUnderTest::~VelmorUnderTest()
{
    auto* library = static_cast<InMemoryLibrary*>(library_);
    library->Free();
    delete library;
}
