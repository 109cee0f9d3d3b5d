#pragma once
// Licence agreement page: shows the licence text from EULA.rtf in the current
// directory and lets the user go on only after accepting it.

#include "app/page_view.h"

#include <string>

class CQV_UpgraderAgreementView : public CPageView {
public:
    CQV_UpgraderAgreementView();

protected:
    void DoDataExchange() override;
    void OnInitialUpdate() override;
    bool OnCommand(UINT nId, UINT nCode) override;

private:
    // Streams the licence file into the licence box; the report for the user
    // when it cannot be opened or read to its end, else empty.
    std::string LoadLicenseText();
    void OnAccept();
    void OnDecline();

    CWnd m_licenseText;
    CButton m_btnAccept;
    CButton m_btnDecline;
};
