#pragma once
// The video page in the real frame, its port served by unitsim (run_case.sh)
// and the shipped engine registered in the test prefix.

#include "res/resource.h"
#include "tests/video_page/case_environment.h"
#include "tests/win/support/app_fixture.h"

#include <ostream>
#include <string>

// Which of the page's controls are enabled.
struct Controls {
    bool upgrade, back, next, exit, log, progress;
    bool operator==(const Controls& o) const;
};
std::ostream& operator<<(std::ostream& out, const Controls& c);

class VideoPage : public AppFixture {
protected:
    void SetUp() override;

    std::string ImagePath() const;
    void SetImage(const std::string& path);
    Controls State();
    std::string Log();
    int ProgressPosition();
    bool Visible(int id);

    CaseEnvironment m_case;
};
