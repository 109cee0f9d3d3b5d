#include "portable/module_path.h"
#include "portable/windows_version.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

struct VersionCase {
    unsigned major;
    unsigned minor;
    const char* servicePack;
    bool supported;
};

TEST(WindowsVersion, AcceptsWindows2000Sp4XpSp2AndEveryLaterVersion) {
    const VersionCase cases[] = {
        {5, 0, "Service Pack 3", false},
        {5, 0, "Service Pack 4", true},
        {5, 1, "Service Pack 1", false},
        {5, 1, "Service Pack 2", true},
        {5, 1, "Service Pack 3", true},
        {5, 1, "", false},
        {5, 2, "", true},
        {6, 0, "", true},
        {6, 1, "Service Pack 1", true},
        {6, 3, "", true},
        {4, 0, "Service Pack 6", false},
        {3, 51, "", false},
        // Windows 10 and 11 (which reports 10.0), and whatever comes next.
        {10, 0, "", true},
        {11, 0, "", true},
    };
    for (const VersionCase& c : cases) {
        EXPECT_EQ(IsSupportedWindows(c.major, c.minor, ServicePackNumber(c.servicePack)),
                  c.supported)
            << c.major << "." << c.minor << " '" << c.servicePack << "'";
    }
}

TEST(WindowsVersion, ServicePackNumberReadsTheFirstRunOfDigits) {
    EXPECT_EQ(ServicePackNumber("Service Pack 12a"), 12);
    EXPECT_EQ(ServicePackNumber("Service Pack 3, v.5512"), 3);
    EXPECT_EQ(ServicePackNumber("no digits"), 0);
    EXPECT_EQ(ServicePackNumber(""), 0);
}

TEST(WindowsVersion, ServicePackNumberStaysWithinItsBounds) {
    // A digit beyond the scanned length is not seen.
    std::string padded(128, 'x');
    padded += "7";
    EXPECT_EQ(ServicePackNumber(padded.c_str()), 0);
    // A long run of digits saturates instead of overflowing.
    std::string digits = "SP " + std::string(100, '9');
    EXPECT_EQ(ServicePackNumber(digits.c_str()), INT_MAX);
}

TEST(ModulePath, FolderIsTheTextBeforeTheLastBackslash) {
    EXPECT_EQ(FolderOfPath("C:\\Tools\\Upgrader\\x.exe"), "C:\\Tools\\Upgrader");
    EXPECT_EQ(FolderOfPath("C:\\x.exe"), "C:");
    EXPECT_EQ(FolderOfPath("x.exe"), "");
}
