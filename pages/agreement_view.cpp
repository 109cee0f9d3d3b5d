/*
 * Shows the licence and lets the user continue only after accepting it. On its first update the
 * page streams the RTF file into the text control through a read callback, selects Decline and
 * then reports a load failure, if there was one. Clicks arrive through a command table; the two
 * handlers keep the radio buttons opposite to each other and switch the Continue button to match.
 */
#include "pages/agreement_view.h"

#include "app/main_frame.h"
#include "framework/command_map.h"
#include "framework/scoped.h"
#include "framework/win_app.h"
#include "res/resource.h"

#include <richedit.h>

#include <string>

namespace {
// Looked up by its bare name: the licence must lie in the current directory.
const char kLicenseFile[] = "EULA.rtf";

// Called repeatedly by the rich edit control. Returning 0 with bytes read asks for more, and 0
// with none read marks the end; a nonzero result stops the streaming and comes back in the
// stream's `dwError`.
DWORD CALLBACK ReadLicenseChunk(DWORD_PTR cookie, BYTE* buffer, LONG size, LONG* read) {
    DWORD got = 0;
    BOOL ok = ::ReadFile(reinterpret_cast<HANDLE>(cookie), buffer, static_cast<DWORD>(size), &got,
                         nullptr);
    *read = static_cast<LONG>(got);
    return ok ? 0 : ::GetLastError();
}

std::string SystemErrorText(DWORD error) {
    char text[512] = {};
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, error, 0, text, sizeof(text), nullptr);
    // System messages usually end in a full stop and a line break. Both are stripped because the
    // callers put the text inside a sentence and add their own full stop.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                          text[length - 1] == ' ' || text[length - 1] == '.')) {
        text[--length] = '\0';
    }
    // A code without a system text still gets reported, for example as "error 1234".
    return length > 0 ? std::string(text) : "error " + std::to_string(error);
}
} // namespace

CQV_UpgraderAgreementView::CQV_UpgraderAgreementView()
    : CPageView(
          {IDD_AGREEMENT, IDC_TITLE_AGREEMENT, IDC_BODY, PageColors::TransparentStatics, false}) {}

void CQV_UpgraderAgreementView::DoDataExchange() {
    CPageView::DoDataExchange();
    // OnInitialUpdate fills and styles these controls, so they must be bound before it uses them.
    BindControl(IDC_LICENSE_TEXT, m_licenseText);
    BindControl(IDC_ACCEPT, m_btnAccept);
    BindControl(IDC_DECLINE, m_btnDecline);
}

void CQV_UpgraderAgreementView::OnInitialUpdate() {
    CPageView::OnInitialUpdate();
    // The failure is only kept here: a message box runs its own message loop, and showing it now
    // would expose a half-prepared page.
    std::string failure = LoadLicenseText();
    m_title.SetFont(Frame()->GetTitleFont(), true);
    ::CheckDlgButton(m_hWnd, IDC_DECLINE, BST_CHECKED);
    ::CheckDlgButton(m_hWnd, IDC_ACCEPT, BST_UNCHECKED);
    m_btnAccept.SetFont(Frame()->GetTextFont(), true);
    m_btnDecline.SetFont(Frame()->GetTextFont(), true);
    SetStepBullets();
    // The page is complete behind the report: an empty licence box, declined.
    if (!failure.empty()) {
        AfxMessageBox(failure.c_str(), MB_OK | MB_ICONSTOP);
    }
}

std::string CQV_UpgraderAgreementView::LoadLicenseText() {
    // Share mode 0 refuses other opens while this handle is open, and the call itself fails if
    // another program already has the file open in a conflicting way.
    ScopedFile file(::CreateFileA(kLicenseFile, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        return std::string("The license file ") + kLicenseFile +
               " cannot be opened: " + SystemErrorText(::GetLastError()) + ".";
    }
    EDITSTREAM stream = {};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(file.Get());
    stream.pfnCallback = &ReadLicenseChunk;
    // Returns only when streaming has ended, so the local `stream` and the file handle live long
    // enough for every callback.
    m_licenseText.SendMessage(EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    // Holds the nonzero value the callback returned, here a system error code that can be turned
    // into text.
    if (stream.dwError != 0) {
        return std::string("The license file ") + kLicenseFile +
               " cannot be read to its end: " + SystemErrorText(stream.dwError) + ".";
    }
    return std::string();
}

bool CQV_UpgraderAgreementView::OnCommand(UINT nId, UINT nCode) {
    static const CommandEntry<CQV_UpgraderAgreementView> kCommands[] = {
        {IDC_ACCEPT, BN_CLICKED, &CQV_UpgraderAgreementView::OnAccept},
        {IDC_DECLINE, BN_CLICKED, &CQV_UpgraderAgreementView::OnDecline},
    };
    // The base class sees only the commands that the table does not handle.
    return DispatchCommand(this, kCommands, nId, nCode) || CPageView::OnCommand(nId, nCode);
}

// CheckDlgButton changes just the button it names, so both are set to keep exactly one selected.
void CQV_UpgraderAgreementView::OnAccept() {
    ::CheckDlgButton(m_hWnd, IDC_DECLINE, BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_ACCEPT, BST_CHECKED);
    // Enabled before taking the focus, since a disabled window cannot receive keyboard input.
    m_btnContinue.EnableWindow(true);
    m_btnContinue.SetFocus();
}

// Takes back an earlier acceptance: Continue is disabled again until the user accepts.
void CQV_UpgraderAgreementView::OnDecline() {
    ::CheckDlgButton(m_hWnd, IDC_ACCEPT, BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_DECLINE, BST_CHECKED);
    m_btnContinue.EnableWindow(false);
}
