#pragma once

#include "link/protocol.h"

#include <optional>
#include <string>

namespace qvlink {

// The target an upgrade file is meant for, told by the name it carries
// (AVRq71q72_DSP1_, _DSP2_, _MCU_ or _VID_ anywhere in the file name, in
// any mix of upper and lower case).
std::optional<Target> targetFromFileName(const std::string& path);

} // namespace qvlink
