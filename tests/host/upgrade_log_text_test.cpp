#include "portable/upgrade_log_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
const LogTime kStart{2026, 12, 16, 14, 3, 27, 45};

TEST(UpgradeLogFileName, IsTheLocalStartTimeWithARunNumberAfterTheFirst) {
    EXPECT_EQ(UpgradeLogFileName(kStart), "QV_Upgrader-2026-12-16_14-03-27.log");
    EXPECT_EQ(UpgradeLogFileName(kStart, 2), "QV_Upgrader-2026-12-16_14-03-27_2.log");
    EXPECT_EQ(UpgradeLogFileName({2027, 1, 2, 3, 4, 5, 0}, 11),
              "QV_Upgrader-2027-01-02_03-04-05_11.log");
}

TEST(UpgradeLogFileName, OnlyTheProgramsOwnNamesCountAsLogs) {
    struct Case {
        const char* name;
        bool isLog;
    };
    const Case cases[] = {
        {"QV_Upgrader-2026-12-16_14-03-27.log", true},
        {"QV_Upgrader-2026-12-16_14-03-27_2.log", true},
        {"QV_Upgrader-2026-12-16_14-03-27_10.log", true},
        {"QV_Upgrader-2026-12-16_14-03-27_1.log", false},
        {"QV_Upgrader-2026-12-16_14-03-27_02.log", false},
        {"QV_Upgrader-2026-12-16_14-03-27_.log", false},
        {"QV_Upgrader-2026-12-16_14-03-27 copy.log", false},
        {"QV_Upgrader-2026-12-16_14-03-27.log.txt", false},
        {"QV_Upgrader-2026-12-16_14-03-27.txt", false},
        {"QV_Upgrader-2026-12-16 14-03-27.log", false},
        {"QV_Upgrader-2026-12-1x_14-03-27.log", false},
        {"QV_Upgrader-latest.log", false},
        {"notes.txt", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsUpgradeLogFileName(c.name), c.isLog) << c.name;
    }
}

TEST(UpgradeLogsToDelete, KeepsTheNewestTwentyAndLeavesOtherFilesAlone) {
    std::vector<std::string> names = {"notes.txt", "QV_Upgrader-latest.log"};
    // 21 runs over three days, listed out of order as a directory may list them.
    for (int day = 3; day >= 1; --day) {
        for (int hour = 0; hour < 7; ++hour) {
            names.push_back(UpgradeLogFileName({2026, 12, day, 9 + hour, 0, 0, 0}));
        }
    }
    const std::vector<std::string> doomed = UpgradeLogsToDelete(names);
    EXPECT_EQ(doomed, std::vector<std::string>{"QV_Upgrader-2026-12-01_09-00-00.log"});

    EXPECT_TRUE(
        UpgradeLogsToDelete(std::vector<std::string>(names.begin(), names.end() - 1)).empty());
    const std::vector<std::string> keepTwo = UpgradeLogsToDelete(names, 2);
    EXPECT_EQ(keepTwo.size(), 19u);
    EXPECT_EQ(keepTwo.front(), "QV_Upgrader-2026-12-01_09-00-00.log");
    EXPECT_EQ(std::count(keepTwo.begin(), keepTwo.end(), "QV_Upgrader-2026-12-03_15-00-00.log"), 0);
    EXPECT_EQ(std::count(keepTwo.begin(), keepTwo.end(), "QV_Upgrader-2026-12-03_14-00-00.log"), 0);
}

TEST(UpgradeLogsToDelete, LaterRunsOfTheSameSecondAreNewerWhateverTheirDigits) {
    const std::vector<std::string> names = {
        "QV_Upgrader-2026-12-16_14-03-27_10.log", "QV_Upgrader-2026-12-16_14-03-27_9.log",
        "QV_Upgrader-2026-12-16_14-03-27.log", "QV_Upgrader-2026-12-16_14-03-27_2.log",
        "QV_Upgrader-2026-12-16_14-03-28.log"};
    EXPECT_EQ(UpgradeLogsToDelete(names, 2),
              (std::vector<std::string>{"QV_Upgrader-2026-12-16_14-03-27.log",
                                        "QV_Upgrader-2026-12-16_14-03-27_2.log",
                                        "QV_Upgrader-2026-12-16_14-03-27_9.log"}));
}

TEST(UpgradeLogLines, StampsEveryLineAndEndsEachWithCrLf) {
    struct Case {
        const char* text;
        const char* lines;
    };
    const Case cases[] = {
        {"Port: COM3", "2026-12-16 14:03:27.045  Port: COM3\r\n"},
        {" Connecting to AVR unit.\r\n", "2026-12-16 14:03:27.045   Connecting to AVR unit.\r\n"},
        {"one\r\ntwo\nthree\rfour",
         "2026-12-16 14:03:27.045  one\r\n2026-12-16 14:03:27.045  two\r\n"
         "2026-12-16 14:03:27.045  three\r\n2026-12-16 14:03:27.045  four\r\n"},
        {"\r\nVideo subsystem upgrade failed.\r\n\r\n  \r\n",
         "2026-12-16 14:03:27.045  Video subsystem upgrade failed.\r\n"},
        {"", ""},
        {"\r\n", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UpgradeLogLines(kStart, c.text), c.lines) << c.text;
    }
    EXPECT_EQ(UpgradeLogLines(kStart, "Erasing FLASH...\r\nWriting FLASH...", "Log box: "),
              "2026-12-16 14:03:27.045  Log box: Erasing FLASH...\r\n"
              "2026-12-16 14:03:27.045  Log box: Writing FLASH...\r\n");
}
} // namespace
