/*
 * Declares an instruction page with its own set-up and button look.
 */
#pragma once
// Reset page.

#include "app/page_view.h"

class CQV_FinalView : public CPageView {
public:
    CQV_FinalView();

protected:
    void OnInitialUpdate() override;
};
