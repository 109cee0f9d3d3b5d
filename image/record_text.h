#pragma once

#include "image/image_builder.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace qvlink {

// Calls `visit` with each line of `text` (1-based number, text without the
// line break and trailing blanks). Returns the number of the last line.
int forEachLine(std::string_view text,
                const std::function<void(int line, std::string_view record)>& visit);

// Decodes pairs of hex digits; `firstColumn` is the 1-based column of
// `digits[0]`, used in the message when a character is not a hex digit.
std::vector<std::uint8_t> decodeHexDigits(std::string_view digits, int firstColumn, int line,
                                          const ImageBuilder& builder);

std::string hexByte(unsigned value);

} // namespace qvlink
