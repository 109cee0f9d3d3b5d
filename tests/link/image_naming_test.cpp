// Which unit target an upgrade file is for, told by its name as Windows and
// the folder page see it: the marker anywhere in the file name, any case.
#include "link/image_naming.h"

#include <gtest/gtest.h>

using namespace qvlink;

namespace {

TEST(ImageNaming, TellsTheTargetFromTheMarkerInTheFileNameInAnyCase) {
    const struct {
        const char* path;
        std::optional<Target> target;
    } kCases[] = {
        {"C:\\fw\\xAVRq71q72_DSP1_1.20.s24", Target::Dsp1},
        {"/fw/AVRq71q72_DSP2_1.20.s24", Target::Dsp2},
        {"AVRq71q72_MCU_x.s24", Target::Mcu},
        {"AVRq71q72_VID_1.hex", Target::Video},
        // Names as a user or another tool may have written them.
        {"C:\\fw\\avrq71q72_dsp1_1.20.s24", Target::Dsp1},
        {"C:\\FW\\AVRQ71Q72_DSP2_1.20.S24", Target::Dsp2},
        {"new_avrQ71q72_Mcu_v2.s24", Target::Mcu},
        {"D:\\Upgrade\\avrq71q72_vid_r5.hex", Target::Video},
        // The marker must be in the name itself, whole.
        {"AVRq71q72_MCU_\\other.s24", std::nullopt},
        {"C:\\avrq71q72_vid_\\other.hex", std::nullopt},
        {"AVRq71q72-MCU_1.s24", std::nullopt},
        {"avrq71q72_dsp_1.s24", std::nullopt},
        {"AVRq71q72_DSP3_1.s24", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(targetFromFileName(c.path), c.target) << c.path;
    }
}

} // namespace
