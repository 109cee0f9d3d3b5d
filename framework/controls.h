#pragma once
// Thin control classes the pages bind by ID.

#include "framework/wnd.h"

class CStatic : public CWnd {};

class CButton : public CWnd {
public:
    // Draws an owner-drawn button; the parent hands WM_DRAWITEM here.
    virtual void DrawItem(DRAWITEMSTRUCT*) {}

    bool OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* pResult) override {
        if (message != WM_DRAWITEM) {
            return false;
        }
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        *pResult = TRUE;
        return true;
    }
};
