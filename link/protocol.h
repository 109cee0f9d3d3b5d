#pragma once

#include "link/frame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvlink {

// Frame types from the PC to the unit. The unit answers a request with the
// same seq and the type with kReplyFlag set; the first payload byte of
// every reply is a Status.
enum class Command : std::uint8_t {
    Hello = 0x01,      // magic "QVLK", version, target -> unit and flash description
    Erase = 0x02,      // address, length (sector-aligned)
    Data = 0x03,       // address, bytes: program flash
    Verify = 0x04,     // address, length, expected CRC-32 -> CRC-32 the unit holds
    Finish = 0x05,     // end of the session
    Ping = 0x06,       // no payload: liveness check
    SectorCrcs = 0x07, // sector start, count -> CRC-32 of each (kFeatureSectorCrcs)
    DataZ = 0x08,      // address, flags, length, deflate bytes: program flash (kFeatureInflate)
    SetRate = 0x09,    // line rate: both ends switch after the answer (kFeatureRates)
    RateCheck = 0x0A,  // known bytes -> the same bytes: proves the line at a new rate
    SetParam = 0x10,   // parameter id, value (video processor settings)
    RamData = 0x11,    // address, bytes: video processor RAM
    Run = 0x12,        // address: start the flash driver loaded into RAM
};
constexpr std::uint8_t kReplyFlag = 0x80;
// Sent by either side for a frame whose CRC failed; seq names that frame.
constexpr std::uint8_t kNakType = 0xFF;

enum class Status : std::uint8_t {
    Ok = 0,
    Refused = 1,    // the unit will not serve this target
    BadRequest = 2, // malformed payload or unknown command
    NoSession = 3,  // no Hello yet
    OutOfRange = 4, // address outside the flash (or RAM window)
    NotErased = 5,  // programming a byte that was not erased
    Mismatch = 6,   // Verify: the CRC differs
    NoDriver = 7,   // video flash command before a driver runs
    BadDriver = 8,  // Run: no valid driver at that address
    // DataZ: the frame does not continue the unit's deflate stream, or its
    // bytes do not inflate to its length; the PC starts a new stream.
    StreamBroken = 9,
};

enum class Target : std::uint8_t { Dsp1 = 1, Dsp2 = 2, Mcu = 3, Video = 4 };

// Settings of the video processor, carried by SetParam.
enum class Param : std::uint16_t {
    RamWindowBase = 1, // where a flash driver may be loaded
    RamWindowSize = 2,
    FlashBank = 3,
    OperationTimeoutMs = 4, // longest erase or write the driver may take
};

// 2: frames are byte-stuffed between zero bytes (version 1 frames began
// with 0x7E and were not stuffed).
constexpr std::uint8_t kProtocolVersion = 2;

// The most sectors one SectorCrcs request may name: the answer (status and
// a CRC-32 each) must fit one frame.
constexpr std::uint16_t kMaxSectorCrcs = std::uint16_t((kMaxFramePayload - 1) / 4);
constexpr char kHelloMagic[] = "QVLK";

// The unit answers these five bytes, sent outside any frame, with
// kResponseTestAnswer.
constexpr std::uint8_t kResponseTest[5] = {0x05, 0x06, 0x00, 0x00, 0xF5};
constexpr std::uint8_t kResponseTestAnswer[5] = {0x06, 0x05, 0x00, 0x00, 0xF5};

const char* targetName(Target target);
// What the PC side says when the unit will not serve `target`: "The unit
// refused to load the video processor."
std::string refusedTargetText(Target target);
const char* statusText(Status status);
bool isTarget(std::uint8_t value);

// Abilities a unit announces in its Hello answer. A PC that knows none of
// them reads the timing before them and ignores the rest.
enum UnitFeature : std::uint8_t {
    kFeatureInflate = 0x01,    // data frames may carry a deflate stream
    kFeatureSectorCrcs = 0x02, // the unit tells the CRC-32 of each sector
    kFeatureRates = 0x04,      // the unit switches its line to the rates it lists
};

// The line rate every session begins at, and goes back to on any doubt.
constexpr std::uint32_t kBaseRate = 115200;
// The most rates a unit lists in its greeting.
constexpr std::size_t kMostRates = 8;
// A unit at a raised rate goes back to kBaseRate once it has been idle (no
// work left, no answer on its way) without a sound frame this long: until
// a request other than SetRate and RateCheck comes at the raised rate, the
// probation limit; after it, the idle limit.
constexpr int kRateProbationMs = 1000;
constexpr int kRateIdleLimitMs = 4000;
// The PC goes on at a raised rate only while the unit has surely not gone
// back: this long after the last frame either way.
constexpr int kRateHoldMs = kRateIdleLimitMs - 300;
// The bytes of a RateCheck request, which the unit sends back: every byte
// value once, so a line that garbles any of them fails the check.
std::vector<std::uint8_t> rateCheckBytes();

// What the unit tells about itself and the target in its Hello reply.
struct UnitInfo {
    Target target = Target::Dsp1;
    std::uint8_t version = 0;
    std::uint16_t maxBlock = 0;
    std::uint8_t window = 0;
    std::uint32_t flashBase = 0;
    std::uint32_t flashSize = 0;
    std::uint32_t sectorSize = 0;
    std::string name;
    // The longest the unit takes to erase one sector, when it tells.
    std::optional<std::uint32_t> sectorEraseMs;
    // What more the unit can do (UnitFeature bits); told only after the timing.
    std::uint8_t features = 0;
    // With kFeatureInflate: the deflate window the unit keeps (9..15 bits)
    // and the most bytes one frame may inflate to.
    std::uint8_t inflateWindowBits = 0;
    std::uint16_t maxInflated = 0;
    // With kFeatureRates: the line rates above kBaseRate the unit can switch to.
    std::vector<std::uint32_t> rates;

    bool can(std::uint8_t feature) const { return (features & feature) != 0; }
};

// The erase time of one sector that the PC allows for: what the unit
// announced, but at most kLongestSectorEraseMs (no flash takes longer, and
// a lost answer must not be awaited for weeks), or 25 ms (what small
// sectors need) when the unit does not tell.
constexpr std::uint32_t kLongestSectorEraseMs = 20000;
std::uint32_t sectorEraseMs(const UnitInfo& unit);

class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Little-endian payload building and parsing.
class PayloadWriter {
public:
    PayloadWriter& u8(std::uint8_t v);
    PayloadWriter& u16(std::uint16_t v);
    PayloadWriter& u32(std::uint32_t v);
    PayloadWriter& bytes(const void* data, std::size_t size);
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Throws ProtocolError when the payload is shorter than what is read.
class PayloadReader {
public:
    PayloadReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit PayloadReader(const std::vector<std::uint8_t>& payload)
        : PayloadReader(payload.data(), payload.size()) {}

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    const std::uint8_t* bytes(std::size_t size);
    std::size_t remaining() const { return size_ - pos_; }
    std::string rest();

private:
    void need(std::size_t size) const;

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

std::vector<std::uint8_t> encodeUnitInfo(const UnitInfo& info);
UnitInfo decodeUnitInfo(PayloadReader& reader);

// The payload of a DataZ request: where its bytes go, whether a new deflate
// stream starts with it, how many bytes it inflates to, and the raw deflate
// bytes, ended by a sync flush. A frame without kNewStream continues the
// stream where the frame before it left off, with its dictionary.
constexpr std::uint8_t kNewStream = 0x01;
constexpr std::size_t kDeflatedHeaderBytes = 7;
struct DeflatedFrame {
    std::uint32_t address = 0;
    std::uint8_t flags = 0;
    std::uint16_t length = 0; // bytes after inflating
    const std::uint8_t* deflated = nullptr;
    std::size_t deflatedSize = 0;
};

std::vector<std::uint8_t> encodeDeflatedFrame(const DeflatedFrame& frame);
// Throws ProtocolError when the payload is shorter than the header.
DeflatedFrame decodeDeflatedFrame(PayloadReader& reader);

} // namespace qvlink
