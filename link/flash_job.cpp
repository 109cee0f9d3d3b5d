#include "link/flash_job.h"

#include "link/crc32.h"

#include <algorithm>

namespace qvlink {

const char kWrittenInFull[] = " The image was written and verified in full.";
const char kOldFirmwareKeptText[] = "Nothing was erased: the unit still holds its old firmware.";

bool fitsFlash(const Image& image, const FlashGeometry& flash) {
    // Added in 64 bits, so that a flash ending at the top of the 32-bit address space does not
    // wrap to 0.
    const std::uint64_t flashEnd = std::uint64_t(flash.base) + flash.size;
    for (const Segment& segment : image.segments) {
        if (segment.address < flash.base || segment.end() > flashEnd)
            return false;
    }
    return true;
}

namespace {

// Which sectors of `ranges` differ on the unit from `expected` (the CRC-32
// of each, in address order); all of them when the unit cannot tell.
std::vector<bool> differingSectors(LinkClient& client, const UnitInfo& unit,
                                   const std::vector<SectorRange>& ranges,
                                   const std::vector<std::uint32_t>& expected) {
    if (!unit.can(kFeatureSectorCrcs))
        return std::vector<bool>(sectorCount(ranges, unit.sectorSize), true);
    std::vector<bool> differs;
    for (const SectorRange& range : ranges) {
        // The number of results so far doubles as the index into expected, so it runs on across
        // ranges.
        for (const std::uint32_t held :
             client.sectorCrcs(range.first, range.second / unit.sectorSize))
            differs.push_back(held != expected[differs.size()]);
    }
    return differs;
}

// Writes: the erases go in the write, each ahead of the data of its
// sectors. Progress counts the skipped bytes as done.
void carryOut(LinkClient& client, const FlashPlan& plan, std::size_t total,
              const Progress& progress) {
    client.write(
        plan.write,
        [&](std::size_t done, std::size_t) {
            if (progress)
                progress(plan.skipped + done, total);
        },
        plan.erase);
}

// Asks the unit which sectors differ from the image, then erases and
// writes those; `acknowledged` counts the bytes the unit acknowledged.
void writeDiffering(LinkClient& client, const UnitInfo& unit, const Image& image,
                    const Progress& progress, std::size_t& acknowledged) {
    const std::vector<SectorRange> ranges =
        eraseRanges(image.segments, unit.flashBase, unit.sectorSize);
    const std::vector<bool> differs = differingSectors(
        client, unit, ranges, imageSectorCrcs(image.segments, unit.flashBase, unit.sectorSize));
    const FlashPlan plan = planFlash(image.segments, unit.flashBase, unit.sectorSize, differs);
    carryOut(client, plan, image.totalBytes(), [&](std::size_t done, std::size_t total) {
        acknowledged = std::max(acknowledged, done - plan.skipped);
        if (progress)
            progress(done, total);
    });
}

} // namespace

bool programImage(LinkClient& client, const UnitInfo& unit, const Image& image,
                  const Progress& progress, const NoteWriter& note) {
    const std::size_t erasesBefore = client.stats().erasesSent;
    const auto erased = [&] { return client.stats().erasesSent != erasesBefore; };
    bool resumed = false;
    try {
        std::size_t acknowledged = 0;
        try {
            writeDiffering(client, unit, image, progress, acknowledged);
        } catch (const LineQuietError& quiet) {
            // A PC held up (asleep, busy) finds the unit gone back to the
            // base rate; a greeting there finds it again, and its sectors
            // tell where the write stopped.
            if (!goesOnAfterQuiet(unit, acknowledged))
                throw;
            if (note)
                note(resumedNote(acknowledged, image.totalBytes()));
            UnitInfo again;
            try {
                again = client.greetAgain(unit.target, quiet.pcHeldUp());
            } catch (const LinkError&) {
                throw quiet; // the line is dead: what was told first stands
            }
            std::size_t more = 0;
            writeDiffering(client, again, image, progress, more);
            resumed = true;
        }
        for (const Segment& segment : image.segments)
            client.verify(segment.address, std::uint32_t(segment.data.size()),
                          crc32Of(segment.data.data(), segment.data.size()));
        if (note) {
            for (const Segment& segment : image.segments)
                note(confirmedNote(segment.address, std::uint32_t(segment.data.size()),
                                   crc32Of(segment.data.data(), segment.data.size())));
        }
    } catch (const LinkError& error) {
        // Until an erase has gone out the unit has written nothing either
        // (the switch of the line rate comes first in the write).
        if (erased())
            throw FlashChangedError(error.what());
        throw LinkError(std::string(error.what()) + " " + kOldFirmwareKeptText);
    }
    // The unit holds the whole image now, whatever happens to the session.
    try {
        client.finish();
    } catch (const LinkError& error) {
        throw LinkError(
            std::string(error.what()) +
            (erased() ? std::string(kWrittenInFull) : " " + std::string(kOldFirmwareKeptText)));
    }
    return resumed;
}

void eraseAllAndWrite(LinkClient& client, const UnitInfo& unit, const Image& image,
                      const Progress& progress) {
    const SectorRange flash(unit.flashBase, unit.flashSize);
    const std::vector<bool> differs = differingSectors(
        client, unit, {flash}, flashSectorCrcs(image.segments, flash, unit.sectorSize));
    const FlashPlan plan = planWholeFlash(image.segments, flash, unit.sectorSize, differs);
    carryOut(client, plan, image.totalBytes(), progress);
}

FlashJobResult runFlashJob(LinkClient& client, Target target, const Image& image,
                           const Progress& progress, const NoteWriter& note) {
    FlashJobResult result;
    result.unit = client.hello(target);
    if (note)
        note(unitNote(result.unit));
    if (!fitsFlash(image, {result.unit.flashBase, result.unit.flashSize, result.unit.sectorSize}))
        throw LinkError(std::string("The image does not fit the flash of the ") +
                        targetName(target) + ".");
    result.resumed = programImage(client, result.unit, image, progress, note);
    result.bytes = image.totalBytes();
    return result;
}

} // namespace qvlink
