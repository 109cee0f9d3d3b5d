#pragma once
// Upgrade folder page: finds the folder with the upgrade files, first the
// firmware folder beside the program, otherwise the folder the user picks in
// the shell's folder browser, and publishes the folder and the four file
// paths in the shared upgrade state.

#include "app/page_view.h"

#include <shlobj.h>

#include <memory>

class CQV_DirectoryPickerView : public CPageView {
public:
    // The modal folder browser the page opens; the shell's own by default.
    using BrowseForFolderProc = PIDLIST_ABSOLUTE(WINAPI*)(LPBROWSEINFOA);

    CQV_DirectoryPickerView();

    // Lets a test answer in place of the modal browser.
    void SetFolderBrowser(BrowseForFolderProc browse) { m_pfnBrowseForFolder = browse; }

    // Searches szFolder for the first file named "*<prefix>*.<extension>"
    // and writes its full path to szDest (4096 bytes) when its path ends in
    // ".<extension>" (without regard to case), else an empty text: a file
    // the page does not show as found is never handed on.
    bool FindUpgradeFile(const char* szPrefix, const char* szExtension, char* szDest,
                         const char* szFolder);

    // Writes the file-system path of a browser selection to szPath (4096
    // bytes), following a shortcut to its target. False, with szPath empty,
    // when the item has no file-system path.
    static bool ResolveSelectionPath(PCIDLIST_ABSOLUTE pidl, char* szPath);

protected:
    void DoDataExchange() override;
    void OnInitialUpdate() override;
    bool OnCommand(UINT nId, UINT nCode) override;
    // Notes the folder and its files in the upgrade log before going on.
    void OnContinue() override;

private:
    static constexpr int kFileKinds = 4;

    // Searches szFolder for every kind into its path field; true when all
    // four count as found.
    bool SearchAllKinds(const char* szFolder);
    void UpdateSelectionDisplay();

    void OnBnClickedBrowse();
    void OnBrowseSetFocus() { m_btnBrowse.ShowFocus(nullptr); }
    void OnBrowseKillFocus() { m_btnBrowse.HideFocus(nullptr); }

    std::unique_ptr<char[]> m_szSearchPattern;
    BrowseForFolderProc m_pfnBrowseForFolder;

    CRoundButton2 m_btnBrowse;
    CStatic m_detectedMessage;
    CStatic m_browseSpacer;
    CButton m_grpSelections;
    CStatic m_folderCaption;
    CStatic m_folderPath;
    // The file rows, in search order: MCU, DSP part 1, DSP part 2, video.
    CStatic m_fileCaption[kFileKinds];
    CStatic m_filePath[kFileKinds];
};
