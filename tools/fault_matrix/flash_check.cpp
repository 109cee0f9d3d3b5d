/*
 * Judges a transfer by what the simulator leaves behind: the flash file is compared with the image
 * byte by byte, and the report is searched as plain text.
 */
#include "tools/fault_matrix/flash_check.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace faultmatrix {

bool flashHolds(const std::string& flashPath, std::uint32_t flashBase, const qvlink::Image& image) {
    std::ifstream in(flashPath, std::ios::binary);
    const std::vector<std::uint8_t> flash(std::istreambuf_iterator<char>(in), {});
    for (const qvlink::Segment& segment : image.segments) {
        // The address is compared first because the unsigned subtraction would wrap below the
        // base. An unreadable file counts as empty flash.
        if (segment.address < flashBase || segment.end() - flashBase > flash.size())
            return false;
        const auto first = flash.begin() + std::ptrdiff_t(segment.address - flashBase);
        if (!std::equal(segment.data.begin(), segment.data.end(), first))
            return false;
    }
    return true;
}

bool unitCallsComplete(const std::string& report, const char* key) {
    const std::size_t at = report.find(std::string("\"") + key + "\": {");
    if (at == std::string::npos)
        return false;
    // Stops at the first "]}" after the key, so a later target's flag is not taken for this one's.
    const std::size_t end = report.find("]}", at);
    return report.substr(at, end - at).find("\"complete\": true") != std::string::npos;
}

long framesDamaged(const std::string& report) {
    const std::string key = "\"frames_damaged\": ";
    const std::size_t at = report.find(key);
    // -1 matches no chosen count, so main notices a missing figure.
    return at == std::string::npos ? -1
                                   : std::strtol(report.c_str() + at + key.size(), nullptr, 10);
}

} // namespace faultmatrix
