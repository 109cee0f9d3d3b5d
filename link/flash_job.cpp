#include "link/flash_job.h"

#include "link/crc32.h"

namespace qvlink {

std::vector<std::pair<std::uint32_t, std::uint32_t>>
eraseRanges(const std::vector<Segment>& segments, std::uint32_t sectorSize) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const Segment& segment : segments) {
        const std::uint64_t begin = segment.address / sectorSize * std::uint64_t(sectorSize);
        const std::uint64_t end = (segment.end() + sectorSize - 1) / sectorSize * sectorSize;
        if (!spans.empty() && begin <= spans.back().second)
            spans.back().second = std::max(spans.back().second, end);
        else
            spans.emplace_back(begin, end);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    for (const auto& span : spans)
        ranges.emplace_back(std::uint32_t(span.first), std::uint32_t(span.second - span.first));
    return ranges;
}

FlashJobResult runFlashJob(LinkClient& client, Target target, const Image& image,
                           const Progress& progress) {
    FlashJobResult result;
    result.unit = client.hello(target);
    const std::uint64_t flashEnd = std::uint64_t(result.unit.flashBase) + result.unit.flashSize;
    for (const Segment& segment : image.segments) {
        if (segment.address < result.unit.flashBase || segment.end() > flashEnd)
            throw LinkError(std::string("The image does not fit the flash of the ") +
                            targetName(target) + ".");
    }
    for (const auto& range : eraseRanges(image.segments, result.unit.sectorSize))
        client.erase(range.first, range.second);
    client.write(image.segments, progress);
    for (const Segment& segment : image.segments)
        client.verify(segment.address, std::uint32_t(segment.data.size()),
                      crc32Of(segment.data.data(), segment.data.size()));
    client.finish();
    result.bytes = image.totalBytes();
    return result;
}

} // namespace qvlink
