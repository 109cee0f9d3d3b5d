#include "link/image_naming.h"

#include "link/image_file.h"

namespace qvlink {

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
    const std::string name = baseName(path);
    for (const auto& entry : kNames) {
        if (name.find(entry.marker) != std::string::npos)
            return entry.target;
    }
    return std::nullopt;
}

} // namespace qvlink
