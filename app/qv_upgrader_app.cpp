#include "app/qv_upgrader_app.h"

#include "app/main_frame.h"
#include "app/qv_upgrader_doc.h"
#include "framework/doc_template.h"
#include "pages/welcome_view.h"
#include "portable/module_path.h"
#include "portable/windows_version.h"
#include "res/resource.h"

namespace {
char* NewPathBuffer() {
    return new char[kPathBufferSize]();
}
} // namespace

CQV_UpgraderApp* TheApp() {
    return dynamic_cast<CQV_UpgraderApp*>(CurrentApp());
}

CQV_UpgraderApp::CQV_UpgraderApp()
    : m_szFolder(NewPathBuffer()), m_szMcuFile(NewPathBuffer()), m_szDsp1File(NewPathBuffer()),
      m_szDsp2File(NewPathBuffer()), m_szVidFile(NewPathBuffer()) {
    char modulePath[512 + 1] = {};
    ::GetModuleFileNameA(nullptr, modulePath, 512);
    m_strAppDir = FolderOfPath(modulePath);
}

CQV_UpgraderApp::~CQV_UpgraderApp() {
    delete[] m_szFolder;
    delete[] m_szMcuFile;
    delete[] m_szDsp1File;
    delete[] m_szDsp2File;
    delete[] m_szVidFile;
    KeepWorkerThread(nullptr);
}

void CQV_UpgraderApp::KeepWorkerThread(HANDLE hThread) {
    if (m_hWorkerThread != nullptr) {
        ::CloseHandle(m_hWorkerThread);
    }
    m_hWorkerThread = hThread;
}

int CQV_UpgraderApp::GetServicePackNumber(const OSVERSIONINFOA& version) {
    return ServicePackNumber(version.szCSDVersion, sizeof(version.szCSDVersion));
}

bool CQV_UpgraderApp::IsSupportedWindowsVersion() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    if (!::GetVersionExA(&version)) {
        return false;
    }
    return IsSupportedWindows(version.dwMajorVersion, version.dwMinorVersion,
                              GetServicePackNumber(version));
}

CMainFrame* CQV_UpgraderApp::MainFrame() const {
    return dynamic_cast<CMainFrame*>(m_pMainWnd);
}

BOOL CQV_UpgraderApp::InitInstance() {
    if (!IsSupportedWindowsVersion()) {
        AfxMessageBox("OS Version not supported", MB_OK);
        return FALSE;
    }
    AfxInitRichEdit();
    if (!AfxInitRichEdit2()) {
        AfxMessageBox("The rich edit control library riched20.dll cannot be loaded, so the "
                      "license agreement cannot be shown.",
                      MB_OK | MB_ICONSTOP);
    }
    InitApplication();
    SetRegistryKey("Local AppWizard-Generated Applications");
    LoadStdProfileSettings(0);

    AddDocTemplate(std::make_unique<CSingleDocTemplate>(
        IDR_MAINFRAME, [] { return std::make_unique<CQV_UpgraderDoc>(); },
        [] { return new CMainFrame(); }, [] { return new CQV_UpgraderWelcomeView(); }));

    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    if (!ProcessShellCommand(cmdInfo)) {
        return FALSE;
    }
    MainFrame()->FixClientArea();
    m_pMainWnd->ShowWindow(SW_SHOW);
    ::UpdateWindow(m_pMainWnd->m_hWnd);
    return TRUE;
}
