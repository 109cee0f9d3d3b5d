#pragma once
// The order of the wizard's pages: for each page (by dialog ID) its step in
// the step list and where Back and Continue lead.

// Dialog ID standing for "no such button".
constexpr unsigned kNoPage = 0;
constexpr int kStepCount = 14;

// What the conditional targets depend on.
struct UpgradeProgress {
    bool dsp1Done = false;
    bool mcuDone = false;
};

struct PageRoute {
    unsigned dialog;
    int step;
    unsigned back;
    unsigned backOnceDsp1Done; // kNoPage: same as back
    unsigned next;
    unsigned nextOnceMcuDone; // kNoPage: same as next
};

// The route of a dialog ID, or null for an ID that is not a page.
const PageRoute* FindRoute(unsigned dialog);
unsigned BackTarget(unsigned dialog, const UpgradeProgress& progress);
unsigned ContinueTarget(unsigned dialog, const UpgradeProgress& progress);
// The step a page stands for (1 to 14), or 0 for an unknown ID.
int StepOfPage(unsigned dialog);
