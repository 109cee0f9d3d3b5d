// The video flashing engine with the shipped engine against unitsim: the
// failures that real files, ports and cables give, each reported with the
// row of its stage and the engine's own description.

#include "image/image_file.h"
#include "image/image_writer.h"
#include "portable/video_flash_report.h"
#include "tests/video_page/case_environment.h"
#include "tests/video_page/engine_runs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {
using Texts = std::vector<std::string>;

class EngineWithUnit : public ::testing::Test {
protected:
    void SetUp() override {
        m_case = TheCaseEnvironment();
        ASSERT_FALSE(m_case.port.empty()) << "run through run_case.sh";
        ASSERT_TRUE(RegisterServer(EnginePath(m_case.package)));
    }

    AttemptResult Attempt(const std::string& driver, const std::string& image) {
        return RunAttempt("PROTOCOL=SERIAL1;PORT=" + m_case.port + ";SPEED=115200", driver, image);
    }
    std::string Driver() const { return m_case.package + "\\isp_16_ext.hex"; }
    std::string Image() const { return m_case.package + "\\firmware\\AVRq71q72_VID_1.20.hex"; }
    std::string WriteFile(const std::string& name, const std::string& text) const {
        const std::string path = m_case.work + "\\" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The report of `stage` with the description the engine gave, which
    // stands at `at` and must say something.
    void ExpectReport(const AttemptResult& attempt, Texts before, int stage, size_t at) {
        EXPECT_EQ(attempt.result, -1);
        ASSERT_GT(attempt.texts.size(), at);
        const std::string description = attempt.texts[at];
        EXPECT_FALSE(description.empty());
        Texts expected = before;
        for (const std::string& text : FlashReportTexts(stage, description)) {
            expected.push_back(text);
        }
        EXPECT_EQ(attempt.texts, expected);
    }

    CaseEnvironment m_case;
};
} // namespace

// Run without a simulator: the port does not exist.
TEST_F(EngineWithUnit, MissingPortFailsTheConnection) {
    AttemptResult attempt = Attempt(Driver(), Image());
    EXPECT_EQ(attempt.result, -1);
    EXPECT_EQ(attempt.texts, FlashReportTexts(0, std::nullopt));
}

// Run against a unit that never answers.
TEST_F(EngineWithUnit, SilentUnitFailsTheConnection) {
    AttemptResult attempt = Attempt(Driver(), Image());
    EXPECT_EQ(attempt.result, -1);
    EXPECT_EQ(attempt.texts, FlashReportTexts(0, std::nullopt));
}

// One unit, three attempts that fail on their files.
TEST_F(EngineWithUnit, DriverAndImageFailuresAreReported) {
    {
        SCOPED_TRACE("malformed driver");
        AttemptResult attempt = Attempt(WriteFile("bad_driver.hex", ":10000000ZZ\r\n"), Image());
        ExpectReport(attempt, {}, 4, 3);
    }
    {
        SCOPED_TRACE("driver the unit refuses");
        qvlink::Image driver = qvlink::readImageFile(Driver());
        ASSERT_FALSE(driver.segments.empty());
        ASSERT_GT(driver.segments[0].data.size(), 40u);
        driver.segments[0].data[40] ^= 0x5A; // the code no longer matches its CRC-32
        AttemptResult attempt =
            Attempt(WriteFile("refused_driver.hex", qvlink::writeIntelHex(driver)), Image());
        ExpectReport(attempt, {}, 6, 3);
    }
    {
        SCOPED_TRACE("missing image");
        AttemptResult attempt = Attempt(Driver(), m_case.work + "\\AVRq71q72_VID_9.99.hex");
        ExpectReport(attempt, {}, 8, 4);
    }
}

// Run against a unit whose cable goes dead in the middle of the write.
TEST_F(EngineWithUnit, PulledCableFailsTheWrite) {
    AttemptResult attempt = Attempt(Driver(), Image());
    ExpectReport(attempt, {"Erasing FLASH...", "Writing FLASH..."}, 9, 5);
}

// Neither the engine nor a stand-in is registered.
TEST_F(EngineWithUnit, UnregisteredEngineIsReportedWithItsCode) {
    ASSERT_TRUE(RegisterServer(EnginePath(m_case.package), true));
    RegisterServer(FixturePath(), true);
    AttemptResult attempt = Attempt(Driver(), Image());
    EXPECT_EQ(attempt.result, -1);
    ASSERT_EQ(attempt.texts.size(), 1u);
    EXPECT_EQ(attempt.texts[0].rfind("Internal Error [Unable to create CGProbe engine - -", 0), 0u)
        << attempt.texts[0];
    EXPECT_EQ(attempt.texts[0].substr(attempt.texts[0].size() - 3), "]\r\n");
}
