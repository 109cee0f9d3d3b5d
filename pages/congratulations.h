#pragma once
// Congratulations page: the last step.

#include "app/page_view.h"

class CQV_Congratulations : public CPageView {
public:
    CQV_Congratulations();

protected:
    void OnInitialUpdate() override;
};
