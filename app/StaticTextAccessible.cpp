/*
 * Answers a text-only window's WM_GETOBJECT with a hand-built IAccessible object that presents it
 * as read-only static text without children. Answer makes a TextObject holding one reference and
 * passes it to LresultFromObject, which keeps what the client needs; Answer then drops its own
 * reference. The object keeps only the window handle and asks the window afresh on each call for
 * its text, visibility and rectangle, failing with CO_E_OBJNOTCONNECTED once the window is gone.
 * The oleacc functions are looked up only when a call needs them.
 */
#include "app/StaticTextAccessible.h"

#include <oleacc.h>

#include <new>

#include "app/SystemLibrary.h"
#include "common/WideText.h"

namespace StaticTextAccessible {
namespace {

// oleacc is loaded when an accessibility client first asks, not at every start.
using LresultFromObjectFunction = LRESULT(WINAPI*)(REFIID, WPARAM, IUnknown*);
using CreateStdAccessibleObjectFunction = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);

// The object has no children, so only CHILDID_SELF names anything; a VARIANT of any other type or
// value makes the callers answer E_INVALIDARG.
bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// A COM object goes by its own Release, never by a delete through the
// interface, which has no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// One window's object, counted by its references; it asks the window each
// time, and fails once the window is gone.
class TextObject final : public IAccessible {
public:
    // Only the handle is kept, because a client may hold the object after the window has been
    // destroyed.
    explicit TextObject(HWND window) : window_(window) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // All three identities give out the same pointer, since IAccessible derives from
        // IDispatch, which derives from IUnknown; the added reference belongs to the caller.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAccessible) {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        // Interlocked so that the count stays right even if references are taken and dropped on
        // more than one thread.
        return static_cast<ULONG>(InterlockedIncrement(&references_));
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count starts at 1, and whichever Release takes it to 0 deletes the object; the
        // returned count is only informative.
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch: clients call the methods themselves.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        // A count of 0 says there is no type information, which is why GetTypeInfo, GetIDsOfNames
        // and Invoke answer E_NOTIMPL.
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override
    {
        if (!parent)
            return E_POINTER;
        *parent = nullptr;
        if (!IsWindow(window_))
            return CO_E_OBJNOTCONNECTED;
        // The system's object for the label's own window, as for any control.
        auto create =
            SystemFunction<CreateStdAccessibleObjectFunction>(L"oleacc.dll", "CreateStdAccessibleObject");
        // create is null when oleacc or its export is missing, which gives E_FAIL.
        return create ? create(window_, OBJID_WINDOW, IID_IDispatch, reinterpret_cast<void**>(parent))
                      : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT, IDispatch** child) override
    {
        if (!child)
            return E_POINTER;
        *child = nullptr;
        // With no children, any child request is invalid.
        return E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override
    {
        if (!name)
            return E_POINTER;
        *name = nullptr;
        if (!IsSelf(child))
            return E_INVALIDARG;
        if (!IsWindow(window_))
            return CO_E_OBJNOTCONNECTED;
        // Read on every call, so a new WM_SETTEXT shows at the client's next query.
        const WideString text = WindowTextOf(window_);
        // S_FALSE with a null name means the label has no name, not that the call failed.
        if (text.empty())
            return S_FALSE;
        *name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT, BSTR* value) override { return NoString(value); }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR* text) override { return NoString(text); }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override
    {
        return Number(child, role, ROLE_SYSTEM_STATICTEXT);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override
    {
        if (!IsWindow(window_))
            return CO_E_OBJNOTCONNECTED;
        // For example, a visible label reports STATE_SYSTEM_READONLY alone and a hidden one
        // reports READONLY | INVISIBLE.
        return Number(child, state,
                      STATE_SYSTEM_READONLY | (IsWindowVisible(window_) ? 0 : STATE_SYSTEM_INVISIBLE));
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* text) override { return NoString(text); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override
    {
        if (topic)
            *topic = 0;
        return NoString(file);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* keys) override { return NoString(keys); }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override { return Nothing(focus); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override { return Nothing(selection); }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT, BSTR* action) override
    {
        return NoString(action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override
    {
        if (!left || !top || !width || !height)
            return E_POINTER;
        *left = *top = *width = *height = 0;
        if (!IsSelf(child))
            return E_INVALIDARG;
        RECT rect;
        // Screen coordinates: a window at (100,50)-(300,70) gives left 100, top 50, width 200 and
        // height 20.
        if (!GetWindowRect(window_, &rect))
            return CO_E_OBJNOTCONNECTED;
        *left = rect.left;
        *top = rect.top;
        *width = rect.right - rect.left;
        *height = rect.bottom - rect.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG, VARIANT, VARIANT* end) override
    {
        if (end)
            VariantInit(end);
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override
    {
        if (!hit)
            return E_POINTER;
        VariantInit(hit);
        RECT rect;
        if (!GetWindowRect(window_, &rect))
            return CO_E_OBJNOTCONNECTED;
        // The point is in screen coordinates, and PtInRect excludes the right and bottom edges; a
        // miss leaves hit VT_EMPTY with S_FALSE.
        if (!PtInRect(&rect, POINT{x, y}))
            return S_FALSE;
        hit->vt = VT_I4;
        hit->lVal = CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    ~TextObject() = default;

    // Used for the text properties that the label does not have.
    static HRESULT NoString(BSTR* text)
    {
        if (!text)
            return E_POINTER;
        *text = nullptr;
        return DISP_E_MEMBERNOTFOUND;
    }
    // S_FALSE with VT_EMPTY: the label has no focused or selected child.
    static HRESULT Nothing(VARIANT* result)
    {
        if (!result)
            return E_POINTER;
        VariantInit(result);
        return S_FALSE;
    }
    // Shared by role and state: it checks the child id after the output has been initialised.
    static HRESULT Number(VARIANT child, VARIANT* result, LONG value)
    {
        if (!result)
            return E_POINTER;
        VariantInit(result);
        if (!IsSelf(child))
            return E_INVALIDARG;
        result->vt = VT_I4;
        result->lVal = value;
        return S_OK;
    }

    // The 1 is the reference that Answer holds until it releases it.
    LONG references_ = 1;
    HWND window_;
};

#pragma GCC diagnostic pop

} // namespace

LRESULT Answer(HWND window, WPARAM wParam, LPARAM lParam)
{
    // Compared as a 32-bit value because object ids such as OBJID_CLIENT are negative LONGs; other
    // ids get 0, so the system answers them.
    if (static_cast<LONG>(lParam) != OBJID_CLIENT)
        return 0;
    auto handOver = SystemFunction<LresultFromObjectFunction>(L"oleacc.dll", "LresultFromObject");
    if (!handOver)
        return 0;
    // nothrow, so a failed allocation yields 0 instead of an exception inside the window
    // procedure.
    TextObject* object = new (std::nothrow) TextObject(window);
    if (!object)
        return 0;
    // The client's reference comes through the result; ours ends here.
    const LRESULT result = handOver(IID_IAccessible, wParam, object);
    object->Release();
    // A negative result is a failed HRESULT; answering 0 instead lets the system respond.
    return result < 0 ? 0 : result;
}

} // namespace StaticTextAccessible
