/*
 * Declares an instruction page that overrides only the set-up of CPageView.
 */
#pragma once
// Download-mode page.

#include "app/page_view.h"

class CQV_UpgraderDownloadView : public CPageView {
public:
    CQV_UpgraderDownloadView();

protected:
    void OnInitialUpdate() override;
};
