#pragma once

#include "link/flash_plan.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qvlink {

// The erases of one write, in pieces of whole sectors, and which of them
// have gone out and which the unit has answered. The unit works through
// frames in line order, so a piece needs only to go just before the first
// frame whose bytes reach into it: sent earlier, its erase time would hold
// back the answers to the data in front of it.
class EraseSchedule {
public:
    struct Piece {
        std::uint32_t address;
        std::uint32_t length;
    };

    // `ranges` in pieces of `pieceBytes` rounded up to whole sectors.
    EraseSchedule(const std::vector<SectorRange>& ranges, std::uint32_t sectorSize,
                  std::uint32_t pieceBytes);

    // The next piece not sent yet that begins before `end` (a frame's
    // furthest byte), if any. With no data left, pass UINT64_MAX: every
    // piece left goes.
    std::optional<Piece> due(std::uint64_t end) const;
    void sent(const Piece& piece);
    // Bytes from `address` that may go now: up to the first sector whose
    // erase has not been sent (the erase may still be on its way).
    std::size_t bytesBeforeUnsent(std::uint32_t address) const;
    // True while the erase of a sector among the `size` bytes from
    // `address` is unanswered.
    bool unanswered(std::uint32_t address, std::size_t size) const;
    // The unit answered the erase of the piece that begins at `address`.
    void answered(std::uint32_t address);
    bool allSent() const { return next_ == pieces_.size(); }

private:
    struct Entry {
        Piece piece;
        bool answered = false;
    };
    std::vector<Entry> pieces_; // in address order
    std::size_t next_ = 0;      // the first not sent
};

} // namespace qvlink
