#pragma once
// Upgrade folder page.

#include "app/page_view.h"

class CQV_DirectoryPickerView : public CPageView {
public:
    CQV_DirectoryPickerView();

protected:
    void OnInitialUpdate() override;
};
