#include "link/image_naming.h"

#include "image/image_file.h"

#include <algorithm>

namespace qvlink {

namespace {
// Windows compares file names without regard to case, and so does the
// folder page that found the file; the markers are plain ASCII.
std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return text;
}
} // namespace

std::optional<Target> targetFromFileName(const std::string& path) {
    static const struct {
        const char* marker;
        Target target;
    } kNames[] = {
        {"AVRq71q72_DSP1_", Target::Dsp1},
        {"AVRq71q72_DSP2_", Target::Dsp2},
        {"AVRq71q72_MCU_", Target::Mcu},
        {"AVRq71q72_VID_", Target::Video},
    };
    const std::string name = lowerAscii(baseName(path));
    for (const auto& entry : kNames) {
        if (name.find(lowerAscii(entry.marker)) != std::string::npos)
            return entry.target;
    }
    return std::nullopt;
}

} // namespace qvlink
