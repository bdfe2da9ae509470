// Supplies imported functions from libraries that the system loader loads,
// after giving an optional ImportResolver the first say.
#pragma once

#include <windows.h>

#include "loader/InMemoryLibrary.h"
#include "loader/PeImage.h"

class SystemImportSource : public ImportSource {
public:
    SystemImportSource(ImportResolver resolver, uint32_t resolverContext)
        : resolver_(resolver), resolverContext_(resolverContext)
    {
    }
    // Libraries loaded here are never freed: the image keeps calling into them.
    bool OpenLibrary(const char* libraryName) override;
    uint32_t Resolve(const ImportRequest& request) override;

private:
    ImportResolver resolver_;
    uint32_t resolverContext_;
    HMODULE library_ = nullptr;
};
