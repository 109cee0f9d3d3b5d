#include "link/flash_job.h"

#include "link/crc32.h"

#include <algorithm>

namespace qvlink {

std::vector<std::pair<std::uint32_t, std::uint32_t>>
eraseRanges(const std::vector<Segment>& segments, std::uint32_t flashBase,
            std::uint32_t sectorSize) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const Segment& segment : segments) {
        const std::uint64_t offset = segment.address - flashBase;
        const std::uint64_t end = segment.end() - flashBase;
        const std::uint64_t first = flashBase + offset / sectorSize * sectorSize;
        const std::uint64_t last = flashBase + (end + sectorSize - 1) / sectorSize * sectorSize;
        if (!spans.empty() && first <= spans.back().second)
            spans.back().second = std::max(spans.back().second, last);
        else
            spans.emplace_back(first, last);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    for (const auto& span : spans)
        ranges.emplace_back(std::uint32_t(span.first), std::uint32_t(span.second - span.first));
    return ranges;
}

bool fitsFlash(const Image& image, const FlashGeometry& flash) {
    const std::uint64_t flashEnd = std::uint64_t(flash.base) + flash.size;
    for (const Segment& segment : image.segments) {
        if (segment.address < flash.base || segment.end() > flashEnd)
            return false;
    }
    return true;
}

void programImage(LinkClient& client, const UnitInfo& unit, const Image& image,
                  const Progress& progress) {
    try {
        for (const auto& range : eraseRanges(image.segments, unit.flashBase, unit.sectorSize))
            client.erase(range.first, range.second);
        client.write(image.segments, progress);
        for (const Segment& segment : image.segments)
            client.verify(segment.address, std::uint32_t(segment.data.size()),
                          crc32Of(segment.data.data(), segment.data.size()));
        client.finish();
    } catch (const LinkError& error) {
        throw FlashChangedError(error.what());
    }
}

FlashJobResult runFlashJob(LinkClient& client, Target target, const Image& image,
                           const Progress& progress) {
    FlashJobResult result;
    result.unit = client.hello(target);
    if (!fitsFlash(image, {result.unit.flashBase, result.unit.flashSize, result.unit.sectorSize}))
        throw LinkError(std::string("The image does not fit the flash of the ") +
                        targetName(target) + ".");
    programImage(client, result.unit, image, progress);
    result.bytes = image.totalBytes();
    return result;
}

} // namespace qvlink
