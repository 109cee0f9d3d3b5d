#pragma once

#include "image/image.h"

#include <string>

namespace qvlink {

// S-record text: an S0 header with image.header, S1/S2/S3 data records of
// `perRecord` bytes (the narrowest address width that holds every address),
// and the matching S9/S8/S7 end record with the start address (0 if none).
// Records hold at most what their count byte can count; a header of more
// than 252 bytes throws std::length_error.
std::string writeSRecords(const Image& image, std::size_t perRecord = 32);

// Intel HEX text: data records of `perRecord` bytes, extended linear
// address records where the upper half changes, a start linear address
// record when the image has a start address, and the end-of-file record.
// A record holds at most 255 data bytes.
std::string writeIntelHex(const Image& image, std::size_t perRecord = 32);

} // namespace qvlink
