// The skin library as a test sees it: loaded one way or the other, and its two exports.
#pragma once

#include <windows.h>

#include <cstdint>

using AttachResFunction = uint32_t(__stdcall*)(const uint8_t*, uint32_t, const char*, int32_t, int32_t,
                                               int32_t);
using SetWindowAlphaFunction = uint32_t(__stdcall*)(HWND, uint32_t);

struct VelmorExports {
    AttachResFunction attachRes;
    SetWindowAlphaFunction setWindowAlpha;
};

// Loads the library for one test and unloads it when dropped.
class VelmorUnderTest final {
public:
    VelmorUnderTest();
    ~VelmorUnderTest();
    VelmorUnderTest(const VelmorUnderTest&) = delete;
    VelmorUnderTest& operator=(const VelmorUnderTest&) = delete;
    bool Loaded() const { return exports_.attachRes && exports_.setWindowAlpha; }
    const VelmorExports& Exports() const { return exports_; }

private:
    void* library_ = nullptr;
    VelmorExports exports_ = {};
};
