/*
 * Ties objects to window handles through a window property and routes messages to them.
 * StaticWindowProc attaches an object during creation, SubclassWindow attaches one to an existing
 * window, and both window procedures then look the object up and call Dispatch. A destroyed
 * window's object is queued by DispatchNcDestroy, and the outermost DeferPostNcDestroy empties the
 * queue. The depth counter and the queue are shared by all objects without locking.
 */
#include "framework/wnd.h"

#include <vector>

namespace {
const char kObjectProperty[] = "QV.CWnd";

// How many DeferPostNcDestroy holders exist.
int g_nDeferDepth = 0;

// The objects whose windows went away while held back, in that order.
std::vector<CWnd*>& DeferredObjects() {
    static std::vector<CWnd*> objects;
    return objects;
}
} // namespace

CWnd::DeferPostNcDestroy::DeferPostNcDestroy() {
    ++g_nDeferDepth;
}

CWnd::DeferPostNcDestroy::~DeferPostNcDestroy() {
    // An inner holder only lowers the count, because handlers further up the stack may still use
    // the queued objects.
    if (g_nDeferDepth > 1) {
        --g_nDeferDepth;
        return;
    }
    // Still held while they run: windows that a PostNcDestroy destroys join
    // the list and are handled in this same pass.
    std::vector<CWnd*>& objects = DeferredObjects();
    // The index and size are read afresh each time: PostNcDestroy may append to the vector and
    // move its storage, which would break iterators.
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i] != nullptr) {
            objects[i]->PostNcDestroy();
        }
    }
    objects.clear();
    --g_nDeferDepth;
}

CWnd::~CWnd() {
    // An object deleted by its owner while held back is not called again.
    for (CWnd*& pending : DeferredObjects()) {
        // The entry is set to null, not erased, so the indexes of a pass already running over the
        // list stay right.
        if (pending == this) {
            pending = nullptr;
        }
    }
    if (m_hWnd != nullptr) {
        ::RemovePropA(m_hWnd, kObjectProperty);
        // DefWindowProcA marks a window whose class uses StaticWindowProc, which copes without an
        // object. A subclassed window gets its former procedure back.
        if (m_prevProc != nullptr && m_prevProc != ::DefWindowProcA) {
            ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_prevProc));
        }
    }
}

CWnd* CWnd::FromHandle(HWND hWnd) {
    if (hWnd == nullptr) {
        return nullptr;
    }
    return static_cast<CWnd*>(::GetPropA(hWnd, kObjectProperty));
}

void CWnd::Attach(HWND hWnd, WNDPROC previous) {
    m_hWnd = hWnd;
    m_prevProc = previous;
    ::SetPropA(hWnd, kObjectProperty, this);
}

bool CWnd::SubclassWindow(HWND hWnd) {
    // A window carries one object at most, so a second attempt is refused and the first object
    // stays attached.
    if (hWnd == nullptr || FromHandle(hWnd) != nullptr) {
        return false;
    }
    // Set ahead of Attach so that an override of PreSubclassWindow can already use the handle.
    m_hWnd = hWnd;
    PreSubclassWindow();
    auto previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::SubclassProc)));
    Attach(hWnd, previous);
    return true;
}

bool CWnd::SubclassDlgItem(UINT nId, CWnd* pParent) {
    return SubclassWindow(::GetDlgItem(pParent->m_hWnd, nId));
}

bool CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) {
    return false;
}

std::string CWnd::GetWindowText() const {
    int length = ::GetWindowTextLengthA(m_hWnd);
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    // The reported length can exceed the real text, so the number of characters copied decides the
    // size of the result.
    int copied = ::GetWindowTextA(m_hWnd, buffer.data(), length + 1);
    return std::string(buffer.data(), static_cast<size_t>(copied > 0 ? copied : 0));
}

void CWnd::SetFont(HFONT font, bool redraw) {
    ::SendMessageA(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw ? TRUE : FALSE);
}

BOOL CWnd::DestroyWindow() {
    return m_hWnd != nullptr ? ::DestroyWindow(m_hWnd) : FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return Default(message, wParam, lParam);
}

LRESULT CWnd::Default(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_prevProc == nullptr) {
        return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
    }
    // The saved value may be a special handle instead of a plain function address, so it must be
    // called through CallWindowProcA.
    return ::CallWindowProcA(m_prevProc, m_hWnd, message, wParam, lParam);
}

bool CWnd::ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message != WM_DRAWITEM) {
        return false;
    }
    // If the child has no object, or its OnChildNotify returns false, Dispatch goes on to this
    // window's own WindowProc.
    CWnd* object = FromHandle(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem);
    return object != nullptr && object != this &&
           object->OnChildNotify(message, wParam, lParam, pResult);
}

LRESULT CWnd::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    // Keeps this object alive through the whole dispatch. Its destructor runs after the result is
    // computed and may delete the object, so nothing may touch members after that.
    DeferPostNcDestroy deferral;
    LRESULT result = 0;
    if (ReflectToChild(message, wParam, lParam, &result)) {
        return result;
    }
    // This message bypasses WindowProc, so overrides do not see it; cleanup belongs in
    // PostNcDestroy.
    if (message == WM_NCDESTROY) {
        return DispatchNcDestroy(wParam, lParam);
    }
    return WindowProc(message, wParam, lParam);
}

LRESULT CWnd::DispatchNcDestroy(WPARAM wParam, LPARAM lParam) {
    // Default needs the handle and the previous procedure, so it has to run before both are
    // cleared.
    LRESULT result = Default(WM_NCDESTROY, wParam, lParam);
    ::RemovePropA(m_hWnd, kObjectProperty);
    // A null handle tells the destructor that there is no window left to detach from.
    m_hWnd = nullptr;
    m_prevProc = nullptr;
    DeferredObjects().push_back(this);
    return result;
}

LRESULT CALLBACK CWnd::SubclassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* object = FromHandle(hWnd);
    if (object == nullptr) {
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }
    return object->Dispatch(message, wParam, lParam);
}

LRESULT CALLBACK CWnd::StaticWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* object = FromHandle(hWnd);
    if (object == nullptr && message == WM_NCCREATE) {
        // Messages that arrive before WM_NCCREATE find no object and get default handling. The
        // creation parameter is read back as a CWnd*, so it must have been passed as exactly that
        // type.
        object = static_cast<CWnd*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        object->Attach(hWnd, ::DefWindowProcA);
    }
    if (object == nullptr) {
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }
    return object->Dispatch(message, wParam, lParam);
}
