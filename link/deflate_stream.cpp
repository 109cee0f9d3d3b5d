/*
 * Cuts image bytes into compressed frame payloads and adapts the deflate budget to losses.
 * Compression runs on as one stream while each call to next starts where the last compressed frame
 * ended; a gap, a loss or a plain piece starts a new stream. Reports through lost and delivered
 * set the budget that the following call uses.
 */
#include "link/deflate_stream.h"

#include "link/protocol.h"
#include "serial/transport.h"

#include <algorithm>
#include <string>

namespace qvlink {

namespace {

// Address and length before the bytes of a plain data frame.
constexpr std::size_t kDataHeaderBytes = 4;
// A frame that keeps arriving whole this often doubles the budget again.
constexpr int kFitsBeforeGrowth = 4;

} // namespace

DeflateStream::DeflateStream(int windowBits, std::size_t largestBudget, std::size_t smallestBudget,
                             int maxLosses)
    : deflater_(windowBits), largestBudget_(largestBudget),
      smallestBudget_(std::min(smallestBudget, largestBudget)), maxLosses_(maxLosses),
      budget_(largestBudget) {}

DeflateStream::Piece DeflateStream::next(std::uint32_t address, const std::uint8_t* data,
                                         std::size_t size) {
    const bool newStream = end_ != address;
    if (newStream)
        deflater_.restart();
    Piece piece;
    std::vector<std::uint8_t> deflated;
    piece.taken = deflater_.deflate(data, size, budget_, deflated);
    // Headers count too, and a tie goes plain. The deflater has already consumed these bytes
    // though the unit never inflates them, so end_ is cleared to force a restart.
    if (kDeflatedHeaderBytes + deflated.size() >= kDataHeaderBytes + piece.taken) {
        end_.reset();
        return piece;
    }
    DeflatedFrame frame;
    frame.address = address;
    frame.flags = newStream ? kNewStream : 0;
    frame.length = std::uint16_t(piece.taken);
    frame.deflated = deflated.data();
    frame.deflatedSize = deflated.size();
    piece.payload = encodeDeflatedFrame(frame);
    piece.budget = budget_;
    piece.deflated = deflated.size();
    end_ = std::uint64_t(address) + piece.taken;
    return piece;
}

void DeflateStream::lost(std::uint32_t address, std::size_t budget) {
    if (budget <= smallestBudget_ && ++lossesAt_[address] >= maxLosses_)
        throw LinkError("The unit kept losing data: the transfer was given up after " +
                        std::to_string(maxLosses_) + " tries of one block.");
    // Halves the smaller of the current budget and the lost frame's: with a floor of 300, 800 goes
    // to 400 and then to 300.
    budget_ = std::max(smallestBudget_, std::min(budget_, budget) / 2);
    fitsSinceLoss_ = 0;
    end_.reset();
}

void DeflateStream::delivered(std::uint32_t address) {
    lossesAt_.erase(address);
    if (++fitsSinceLoss_ >= kFitsBeforeGrowth) {
        budget_ = std::min(largestBudget_, budget_ * 2);
        fitsSinceLoss_ = 0;
    }
}

} // namespace qvlink
