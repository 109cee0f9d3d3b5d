#pragma once
// The window object: one C++ object per window we own or subclass. Every
// message of such a window goes through CWnd::WindowProc; WM_DRAWITEM is
// handed to the object of the owner-drawn child control it is about.
//
// Objects outlive their windows while any handler of ours is running: when a
// window is destroyed from inside a handler (a page that switches to the next
// page, a close request dispatched by a page's own message loop), the
// object's PostNcDestroy, which may delete it, runs only once the outermost
// handler on the stack has returned. Windows are used on the user-interface
// thread only.

#include <windows.h>

#include <string>

class CWnd {
public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    virtual ~CWnd();

    HWND m_hWnd = nullptr;

    // The object attached to hWnd, or null for windows that are not ours.
    static CWnd* FromHandle(HWND hWnd);
    // The procedure of window classes we register; the object is passed as
    // the creation parameter.
    static LRESULT CALLBACK StaticWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    // Attaches this object to an existing window by replacing its window
    // procedure; the old one keeps handling what we do not.
    bool SubclassWindow(HWND hWnd);
    bool SubclassDlgItem(UINT nId, CWnd* pParent);

    // Holds back every PostNcDestroy until the last holder is gone; message
    // dispatch holds one for each message it handles.
    class DeferPostNcDestroy {
    public:
        DeferPostNcDestroy();
        DeferPostNcDestroy(const DeferPostNcDestroy&) = delete;
        DeferPostNcDestroy& operator=(const DeferPostNcDestroy&) = delete;
        ~DeferPostNcDestroy();
    };

    // Called before the window procedure is replaced.
    virtual void PreSubclassWindow() {}
    // A message the parent passes back to the control that caused it
    // (WM_DRAWITEM). Returns true when handled.
    virtual bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

    // Thin wrappers, named after the calls they make.
    HWND GetDlgItem(UINT nId) const { return ::GetDlgItem(m_hWnd, nId); }
    std::string GetWindowText() const;
    void SetWindowText(const char* text) { ::SetWindowTextA(m_hWnd, text); }
    BOOL EnableWindow(bool enable) { return ::EnableWindow(m_hWnd, enable ? TRUE : FALSE); }
    bool IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd) != FALSE; }
    void SetFont(HFONT font, bool redraw = true);
    void Invalidate(bool erase = true) { ::InvalidateRect(m_hWnd, nullptr, erase ? TRUE : FALSE); }
    HWND SetFocus() { return ::SetFocus(m_hWnd); }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessageA(m_hWnd, message, wParam, lParam);
    }
    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL DestroyWindow();

protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The handling the window had before it became ours.
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);
    // Runs after the last message of the window; the object may delete itself.
    virtual void PostNcDestroy() {}

    void Attach(HWND hWnd, WNDPROC previous);

private:
    static LRESULT CALLBACK SubclassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DispatchNcDestroy(WPARAM wParam, LPARAM lParam);
    // Routes WM_DRAWITEM of an owner-drawn child to the child's object.
    bool ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

    WNDPROC m_prevProc = nullptr;
};
