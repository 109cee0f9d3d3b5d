#include "portable/serial_ports.h"

#include <gtest/gtest.h>

TEST(SerialPorts, FailedOpenCountsAsPresentOnlyForErrorsOfAnExistingDevice) {
    struct Row {
        uint32_t error;
        bool present;
    };
    const Row rows[] = {
        {5, true},     // access denied: another program holds the port
        {31, true},    // general failure
        {32, true},    // sharing violation
        {121, true},   // semaphore time-out
        {0, false},    // failure without a reason
        {2, false},    // file not found: no such port
        {3, false},    // path not found
        {6, false},    // invalid handle
        {87, false},   // invalid parameter
        {1167, false}, // device not connected
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsComPortPresent(false, row.error), row.present) << "error " << row.error;
    }
}

TEST(SerialPorts, SuccessfulOpenCountsAsPresentWhateverTheLastError) {
    EXPECT_TRUE(IsComPortPresent(true, 0));
    EXPECT_TRUE(IsComPortPresent(true, 2));
}

TEST(SerialPorts, NamesOfAPort) {
    EXPECT_EQ(ComPortDeviceName(7), "\\\\.\\COM7");
    EXPECT_EQ(ComPortListEntry(7), "COM 7");
    EXPECT_EQ(ComPortStoredName(7), "COM7");
    EXPECT_EQ(ComPortDeviceName(255), "\\\\.\\COM255");
    EXPECT_EQ(ComPortListEntry(12), "COM 12");
    EXPECT_EQ(ComPortStoredName(12), "COM12");
}
