#include "portable/navigation.h"

#include <gtest/gtest.h>

#include <set>

namespace {
const UpgradeProgress kStart{};
const UpgradeProgress kDsp1Done{true, false};
const UpgradeProgress kMcuDone{true, true};
} // namespace

TEST(Navigation, EveryPageHasItsStepAndTargets) {
    struct Row {
        unsigned dialog;
        int step;
        unsigned back;
        unsigned next;
    };
    const Row rows[] = {
        {183, 1, kNoPage, 179}, {179, 2, 183, 130}, {130, 3, 179, 163}, {163, 4, 130, 165},
        {165, 5, 163, 182},     {182, 6, 165, 101}, {101, 7, 182, 166}, {166, 8, 101, 168},
        {168, 9, 166, 101},     {164, 10, 168, 136}, {136, 11, 164, 140}, {140, 12, 136, 167},
        {167, 13, 140, 184},    {184, 14, kNoPage, kNoPage},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(StepOfPage(row.dialog), row.step) << row.dialog;
        EXPECT_EQ(BackTarget(row.dialog, kStart), row.back) << row.dialog;
        EXPECT_EQ(ContinueTarget(row.dialog, kStart), row.next) << row.dialog;
    }
}

TEST(Navigation, DownloadModeBackDependsOnDsp1) {
    EXPECT_EQ(BackTarget(101, kStart), 182u);
    EXPECT_EQ(BackTarget(101, kDsp1Done), 168u);
    EXPECT_EQ(ContinueTarget(101, kMcuDone), 166u);
}

TEST(Navigation, NormalModeContinueDependsOnMcu) {
    EXPECT_EQ(ContinueTarget(168, kDsp1Done), 101u);
    EXPECT_EQ(ContinueTarget(168, kMcuDone), 164u);
    EXPECT_EQ(BackTarget(168, kMcuDone), 166u);
}

TEST(Navigation, UnknownDialogHasNoRoute) {
    EXPECT_EQ(FindRoute(182 + 1000), nullptr);
    EXPECT_EQ(StepOfPage(0), 0);
    EXPECT_EQ(ContinueTarget(12345, kStart), kNoPage);
}

// The full walk of an upgrade visits every step in order.
TEST(Navigation, ContinueWalksTheWholeUpgrade) {
    UpgradeProgress progress;
    unsigned page = 183;
    std::set<int> stepsSeen;
    int passes = 0;
    for (int guard = 0; guard < 40 && page != kNoPage; ++guard) {
        stepsSeen.insert(StepOfPage(page));
        if (page == 166) {
            // Each DSP/MCU pass writes the next image.
            ++passes;
            progress.dsp1Done = true;
            progress.mcuDone = passes == 3;
        }
        page = ContinueTarget(page, progress);
    }
    EXPECT_EQ(page, kNoPage);
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(stepsSeen.size(), 14u);
}
