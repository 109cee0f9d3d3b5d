/*
 * Brings up the application frame for a test and fits it to the case: SetUp() registers the server
 * from the package, sets the port and folders, and stores the firmware image's path in the
 * application. State(), Log() and the other readers look their controls up by id on the active
 * page. Controls holds the enabled flags together, so one comparison covers them and a mismatch
 * prints each by name.
 */
#include "tests/video_page/video_page_fixture.h"

#include "tests/video_page/engine_runs.h"
#include "tests/win/support/gui_driver.h"

#include <commctrl.h>

#include <cstring>

bool Controls::operator==(const Controls& o) const {
    return upgrade == o.upgrade && back == o.back && next == o.next && exit == o.exit &&
           log == o.log && progress == o.progress;
}

std::ostream& operator<<(std::ostream& out, const Controls& c) {
    return out << "upgrade " << c.upgrade << " back " << c.back << " continue " << c.next
               << " exit " << c.exit << " log " << c.log << " progress " << c.progress;
}

void VideoPage::SetUp() {
    // Goes first, because App() dereferences the object the base creates.
    AppFixture::SetUp();
    m_case = TheCaseEnvironment();
    ASSERT_FALSE(m_case.port.empty()) << "run through run_case.sh";
    ASSERT_TRUE(RegisterServer(EnginePath(m_case.package)));
    App().m_strComPort = m_case.port;
    // The driver lies beside the program, not in the current directory.
    App().m_strAppDir = m_case.package;
    ASSERT_TRUE(::SetCurrentDirectoryA(m_case.work.c_str()));
    SetImage(ImagePath());
}

std::string VideoPage::ImagePath() const {
    return m_case.package + "\\firmware\\AVRq71q72_VID_1.20.hex";
}

void VideoPage::SetImage(const std::string& path) {
    // strncpy zero-fills what a short path leaves of the count, so nothing of a longer earlier
    // path remains.
    std::strncpy(App().m_szVidFile, path.c_str(), kPathBufferSize - 1);
}

Controls VideoPage::State() {
    auto on = [this](int id) { return ::IsWindowEnabled(Control(id)) != FALSE; };
    // The values must keep the declaration order of Controls.
    return {on(IDC_UPGRADE_VIDEO), on(IDC_BACK), on(IDC_CONTINUE),
            on(IDC_EXIT),          on(IDC_LOG),  on(IDC_PROGRESS)};
}

std::string VideoPage::Log() {
    return WindowText(Control(IDC_LOG));
}

int VideoPage::ProgressPosition() {
    return static_cast<int>(::SendMessageA(Control(IDC_PROGRESS), PBM_GETPOS, 0, 0));
}

bool VideoPage::Visible(int id) {
    return ::IsWindowVisible(Control(id)) != FALSE;
}
