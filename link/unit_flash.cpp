/*
 * Gives the flash range and sector size for a target from fixed values.
 */
#include "link/unit_flash.h"

namespace qvlink {

FlashGeometry unitFlash(Target target) {
    switch (target) {
    case Target::Dsp1:
    case Target::Dsp2:
        return {0, 0x100000, 0x1000};
    case Target::Mcu:
        return {0, 0x80000, 0x1000};
    case Target::Video:
        break;
    }
    // Serves the video processor and also any value outside the enum: 32 sectors of 64 KiB.
    return {0, 0x200000, 0x10000};
}

} // namespace qvlink
