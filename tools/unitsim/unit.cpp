/*
 * Plays the unit's side of the link: receive() turns incoming bytes into answers, each with the
 * time its work takes and, if needed, a line rate to switch to. handle() picks a handler by frame
 * type, and the handlers share session_, which hello() opens and finish() closes. Flash requests
 * need an open session. The video target also needs a driver first: setParam() sizes the RAM
 * window, program() fills it and run() checks it. Flash contents live in one FlashStore per target
 * and outlast the session.
 */
#include "tools/unitsim/unit.h"

#include "link/crc32.h"
#include "link/unit_flash.h"
#include "link/video_driver.h"

#include <algorithm>
#include <cstring>

using qvlink::Command;
using qvlink::PayloadReader;
using qvlink::PayloadWriter;
using qvlink::Status;
using qvlink::Target;

namespace {

// Announced in the greeting and enforced on what a data frame carries, deflated data included.
constexpr std::uint16_t kMaxBlock = 4096;
constexpr std::uint8_t kWindow = 16;
constexpr std::uint32_t kMaxRamWindow = 64 * 1024;
// Everything the simulated unit can do beyond the basic requests.
constexpr std::uint8_t kFeatures = qvlink::kFeatureSectorCrcs | qvlink::kFeatureInflate;
// These two go both to the inflater and into the greeting, so the PC is told the limits the
// inflater was built with.
constexpr std::uint8_t kInflateWindowBits = 15;
constexpr std::uint16_t kMaxInflated = 16384;
const char kUnitName[] = "Quorvane AVR q71/q72 download loader 2.04 (simulated)";

const char* flashFileOf(Target target) {
    switch (target) {
    case Target::Dsp1:
        return "dsp1.bin";
    case Target::Dsp2:
        return "dsp2.bin";
    case Target::Mcu:
        return "mcu.bin";
    case Target::Video:
        break;
    }
    return "video.bin";
}

std::vector<std::uint8_t> statusOnly(Status status) {
    return {std::uint8_t(status)};
}

// The answer to a data frame names the bytes it was about.
std::vector<std::uint8_t> dataAnswer(Status status, std::uint32_t address, std::size_t length) {
    return PayloadWriter().u8(std::uint8_t(status)).u32(address).u16(std::uint16_t(length)).take();
}

} // namespace

// Rates count as an ability only when there are some to list. The withheld bits are cleared last,
// so they win over everything else.
Unit::Unit(const SimOptions& options, FileWriter& writer)
    : flashDir_(options.flashDir), refused_(options.refused), flashBase_(options.flashBase),
      eraseMs_(options.eraseMs), programRate_(options.programRate),
      features_(std::uint8_t((kFeatures | (options.rates.empty() ? 0 : qvlink::kFeatureRates)) &
                             ~options.withheld)),
      rates_(options.rates), rateChange_(options.rateChange),
      inflater_(kInflateWindowBits, kMaxInflated), droppedAnswers_(options.droppedAnswers),
      writer_(writer) {}

// Reading clears the flag, so several changes between two calls are reported as one.
bool Unit::takeChanged() {
    const bool changed = changed_;
    changed_ = false;
    return changed;
}

// A setting of 0 is valid and makes erasing instant. Below 0 the time follows the sector size: 4
// KiB gives 4 * 10 = 40 ms, 64 KiB gives 640 ms.
long Unit::eraseMs(Target target) const {
    if (eraseMs_ >= 0)
        return eraseMs_;
    return long(qvlink::unitFlash(target).sectorSize / 1024) * kDefaultEraseMsPerKiB;
}

// Opens a target's store at first use and keeps it in the map, so a later session on the same
// target meets the same store and its contents.
FlashStore& Unit::flash(Target target) {
    auto found = flashes_.find(target);
    if (found == flashes_.end()) {
        const qvlink::FlashGeometry g = qvlink::unitFlash(target);
        found = flashes_
                    .emplace(target, std::make_unique<FlashStore>(
                                         writer_, flashDir_ + "/" + flashFileOf(target), flashBase_,
                                         g.size, g.sectorSize))
                    .first;
    }
    return *found->second;
}

// The same bytes go two ways: into the frame decoder and through the search for the response test,
// which is not a frame. Answers to tests found in this chunk therefore come before the answers to
// its frames.
void Unit::receive(const std::uint8_t* data, std::size_t size, std::vector<Answer>& out) {
    decoder_.feed(data, size);
    for (std::size_t i = 0; i < size; ++i) {
        if (completesResponseTest(data[i])) {
            ++responseTests_;
            changed_ = true;
            out.push_back(
                {std::chrono::microseconds(0),
                 {std::begin(qvlink::kResponseTestAnswer), std::end(qvlink::kResponseTestAnswer)}});
        }
    }
    qvlink::Frame frame;
    qvlink::FrameDecoder::Event event;
    // One call may complete several frames or none; the decoder keeps an unfinished one for the
    // next call.
    while ((event = decoder_.next(frame)) != qvlink::FrameDecoder::Event::None) {
        if (event == qvlink::FrameDecoder::Event::Frame) {
            // A damaged frame is answered with a NAK under its sequence number, unless its type
            // has the reply flag: that is no request, so it is neither answered nor counted.
            handle(frame, out);
        } else if ((frame.type & qvlink::kReplyFlag) == 0) {
            ++framesRejected_;
            changed_ = true;
            out.push_back({std::chrono::microseconds(0),
                           qvlink::encodeFrame(qvlink::kNakType, frame.seq, nullptr, 0)});
        }
    }
}

// Keeps the latest bytes in a sliding window, so a test split over two receive() calls is still
// found. The shift overlaps itself, hence memmove.
bool Unit::completesResponseTest(std::uint8_t byte) {
    std::memmove(recent_, recent_ + 1, sizeof recent_ - 1);
    recent_[sizeof recent_ - 1] = byte;
    // Its two zero bytes in a row can only lie between frames, whatever came
    // before it (a frame cut short included).
    if (!std::equal(std::begin(recent_), std::end(recent_), std::begin(qvlink::kResponseTest)))
        return false;
    // Drops the matched bytes so that they cannot count towards another match.
    std::fill(std::begin(recent_), std::end(recent_), 0);
    return true;
}

void Unit::handle(const qvlink::Frame& frame, std::vector<Answer>& out) {
    PayloadReader request(frame.payload);
    // Handlers report through these two members besides their return value, so both must start
    // fresh or a request would inherit the previous one's delay or rate switch.
    work_ = std::chrono::microseconds(0);
    switchTo_ = 0;
    ++framesHeard_;
    if (Command(frame.type) != Command::SetRate && Command(frame.type) != Command::RateCheck)
        ++requestsHeard_;
    Payload reply;
    try {
        switch (Command(frame.type)) {
        case Command::Hello:
            reply = hello(request);
            break;
        case Command::Ping:
            reply = statusOnly(Status::Ok);
            break;
        case Command::Erase:
            reply = erase(request);
            break;
        case Command::Data:
            reply = program(request, false);
            break;
        case Command::DataZ:
            reply = programDeflated(request);
            break;
        case Command::RamData:
            reply = program(request, true);
            break;
        case Command::Verify:
            reply = verify(request);
            break;
        case Command::Finish:
            reply = finish(frame.seq);
            break;
        case Command::SectorCrcs:
            // A unit without the ability knows no such request.
            reply = features_ & qvlink::kFeatureSectorCrcs ? sectorCrcs(request)
                                                           : statusOnly(Status::BadRequest);
            break;
        case Command::SetParam:
            reply = setParam(request);
            break;
        case Command::Run:
            reply = run(request);
            break;
        case Command::SetRate:
            reply = features_ & qvlink::kFeatureRates ? setRate(request)
                                                      : statusOnly(Status::BadRequest);
            break;
        case Command::RateCheck:
            // Sends the payload back behind the status, which lets the PC compare what came
            // through at the current rate. It works without a session.
            reply = statusOnly(Status::Ok);
            reply.insert(reply.end(), frame.payload.begin(), frame.payload.end());
            break;
        default:
            reply = statusOnly(Status::BadRequest);
            break;
        }
    } catch (const qvlink::ProtocolError&) {
        // A malformed payload gets an answer instead of ending the simulator. Handlers read their
        // fields before they change any state, so nothing is left half done.
        reply = statusOnly(Status::BadRequest);
    }
    // Counts from 1 for each type, repeats included, and has to run for every request. With
    // {Erase, 2} in the set, the second erase is carried out but the PC hears nothing and has to
    // ask again.
    if (droppedAnswers_.count({frame.type, ++requestCounts_[frame.type]})) {
        // The answer is lost on the line, but the unit switches all the same.
        if (switchTo_ != 0)
            out.push_back({work_, {}, switchTo_});
        return;
    }
    // The answer repeats the request's type, with the reply flag added, and its sequence number,
    // so the PC can match the two.
    out.push_back({work_,
                   qvlink::encodeFrame(std::uint8_t(frame.type | qvlink::kReplyFlag), frame.seq,
                                       reply.data(), reply.size()),
                   switchTo_});
}

Unit::Payload Unit::hello(PayloadReader& request) {
    const std::uint8_t* magic = request.bytes(4);
    const std::uint8_t version = request.u8();
    const std::uint8_t target = request.u8();
    if (std::memcmp(magic, qvlink::kHelloMagic, 4) != 0 || version != qvlink::kProtocolVersion ||
        !qvlink::isTarget(target))
        return statusOnly(Status::BadRequest);
    // Both rejections come before any state changes, so a bad or refused greeting leaves an open
    // session as it was.
    if (refused_.count(Target(target)))
        return statusOnly(Status::Refused);
    // A greeting is accepted in the middle of a session too and replaces it. What belonged to the
    // old one is dropped: the remembered finish and the inflater's state.
    session_ = Target(target);
    finishedSeq_.reset();
    inflater_.forget();
    FlashStore& store = flash(*session_);
    store.beginSession();
    // The RAM window starts out empty, so every video session has to load and run its driver again
    // before it can reach the flash.
    if (*session_ == Target::Video) {
        driverRunning_ = false;
        ram_.clear();
        ramBase_ = 0;
    }
    changed_ = true;
    qvlink::UnitInfo info;
    info.target = *session_;
    info.version = qvlink::kProtocolVersion;
    info.maxBlock = kMaxBlock;
    info.window = kWindow;
    info.flashBase = store.base();
    info.flashSize = store.size();
    info.sectorSize = store.sectorSize();
    info.name = kUnitName;
    info.sectorEraseMs = std::uint32_t(eraseMs(*session_));
    info.features = features_;
    info.rates = rates_;
    // Goes by the announced abilities, so a withheld inflate ability leaves these fields at their
    // defaults.
    if (info.can(qvlink::kFeatureInflate)) {
        info.inflateWindowBits = kInflateWindowBits;
        info.maxInflated = kMaxInflated;
    }
    Payload reply = statusOnly(Status::Ok);
    const Payload body = qvlink::encodeUnitInfo(info);
    reply.insert(reply.end(), body.begin(), body.end());
    return reply;
}

// The common gate of all flash requests: empty means go ahead. The session is tested first, since
// the second test reads it.
std::optional<Status> Unit::flashRefusal() const {
    if (!session_)
        return Status::NoSession;
    if (*session_ == Target::Video && !driverRunning_)
        return Status::NoDriver;
    return std::nullopt;
}

Unit::Payload Unit::erase(PayloadReader& request) {
    const std::uint32_t address = request.u32();
    const std::uint32_t length = request.u32();
    if (const auto refusal = flashRefusal())
        return statusOnly(*refusal);
    FlashStore& store = flash(*session_);
    // Zero needs its own test, because it would pass the alignment check below.
    if (!store.contains(address, length) || length == 0)
        return statusOnly(Status::OutOfRange);
    // Alignment counts from the start of the flash, not from address 0: with a base of 0x100 and 4
    // KiB sectors, 0x2100 is a sector start and 0x2000 is not.
    if ((address - store.base()) % store.sectorSize() != 0 || length % store.sectorSize() != 0)
        return statusOnly(Status::BadRequest);
    store.erase(address, length);
    // Time grows with the sectors covered: 128 KiB in 64 KiB sectors at 640 ms each takes 1280 ms.
    work_ += std::chrono::milliseconds(eraseMs(*session_) * long(length / store.sectorSize()));
    changed_ = true;
    return statusOnly(Status::Ok);
}

Unit::Payload Unit::program(PayloadReader& request, bool ram) {
    const std::uint32_t address = request.u32();
    // The frame has no length field; everything after the address is data.
    const std::size_t length = request.remaining();
    const std::uint8_t* data = request.bytes(length);
    if (length == 0 || length > kMaxBlock)
        return dataAnswer(Status::BadRequest, address, length);
    if (!ram)
        return dataAnswer(programFlash(address, data, length), address, length);
    // An empty session_ also compares unequal to Video, so this covers both cases and the inner
    // test picks the status.
    if (session_ != Target::Video)
        return dataAnswer(session_ ? Status::BadRequest : Status::NoSession, address, length);
    // The first test keeps the subtraction from wrapping, and 64 bits keep the sum from doing so.
    // With a window of 0x800 bytes at 0x1000, 0x100 bytes at 0x1700 just fit (0x700 + 0x100), one
    // more does not.
    if (address < ramBase_ || std::uint64_t(address) - ramBase_ + length > ram_.size())
        return dataAnswer(Status::OutOfRange, address, length);
    std::copy(data, data + length, ram_.begin() + (address - ramBase_));
    // The RAM no longer holds what run() checked, so the driver has to be run again.
    driverRunning_ = false;
    return dataAnswer(Status::Ok, address, length);
}

Unit::Payload Unit::programDeflated(PayloadReader& request) {
    const qvlink::DeflatedFrame frame = qvlink::decodeDeflatedFrame(request);
    if (!(features_ & qvlink::kFeatureInflate) || frame.deflatedSize > kMaxBlock)
        return dataAnswer(Status::BadRequest, frame.address, frame.length);
    // Tested before inflating, so a frame refused here never reaches the inflater.
    if (const auto refusal = flashRefusal())
        return dataAnswer(*refusal, frame.address, frame.length);
    std::vector<std::uint8_t> bytes;
    const Status status = inflater_.inflate(frame, bytes);
    if (status != Status::Ok)
        return dataAnswer(status, frame.address, frame.length);
    // The answer names the length given in the request, not the number of bytes inflated.
    return dataAnswer(programFlash(frame.address, bytes.data(), bytes.size()), frame.address,
                      frame.length);
}

// The shared last step of plain and deflated data. Time and the changed flag are added only after
// the store took the bytes, so a rejected block costs no time.
Status Unit::programFlash(std::uint32_t address, const std::uint8_t* data, std::size_t length) {
    if (const auto refusal = flashRefusal())
        return *refusal;
    FlashStore& store = flash(*session_);
    if (!store.contains(address, length))
        return Status::OutOfRange;
    if (!store.program(address, data, length))
        return Status::NotErased;
    // A full block of 4096 bytes at 40000 bytes/s takes 102400 microseconds. Rate 0 must skip the
    // division.
    if (programRate_ > 0)
        work_ += std::chrono::microseconds(std::int64_t(double(length) * 1e6 / programRate_));
    changed_ = true;
    return Status::Ok;
}

Unit::Payload Unit::verify(PayloadReader& request) {
    const std::uint32_t address = request.u32();
    const std::uint32_t length = request.u32();
    const std::uint32_t expected = request.u32();
    if (const auto refusal = flashRefusal())
        return statusOnly(*refusal);
    FlashStore& store = flash(*session_);
    if (!store.contains(address, length))
        return statusOnly(Status::OutOfRange);
    const std::uint32_t held = store.crc(address, length);
    // A mismatch is recorded as well, and the answer carries the CRC held in flash in both cases.
    store.recordVerify(address, length, held == expected);
    changed_ = true;
    return PayloadWriter()
        .u8(std::uint8_t(held == expected ? Status::Ok : Status::Mismatch))
        .u32(held)
        .take();
}

Unit::Payload Unit::sectorCrcs(PayloadReader& request) {
    const std::uint32_t address = request.u32();
    const std::uint16_t count = request.u16();
    if (const auto refusal = flashRefusal())
        return statusOnly(*refusal);
    if (count == 0 || count > qvlink::kMaxSectorCrcs)
        return statusOnly(Status::BadRequest);
    const FlashStore& store = flash(*session_);
    const std::uint32_t sector = store.sectorSize();
    // Multiplied as size_t, since the count alone has just 16 bits.
    if (!store.contains(address, std::size_t(count) * sector))
        return statusOnly(Status::OutOfRange);
    if ((address - store.base()) % sector != 0)
        return statusOnly(Status::BadRequest);
    PayloadWriter writer;
    // One status byte, then 4 bytes per sector in address order: 3 sectors make 13 bytes.
    writer.u8(std::uint8_t(Status::Ok));
    for (std::uint16_t i = 0; i < count; ++i)
        writer.u32(store.crc(address + i * sector, sector));
    return writer.take();
}

// Takes the sequence number because the answer may get lost. A repeat under the same number finds
// no session but still gets Ok, without a second rate switch; another number gets NoSession.
Unit::Payload Unit::finish(std::uint8_t seq) {
    if (!session_)
        return statusOnly(finishedSeq_ == seq ? Status::Ok : Status::NoSession);
    // Must come before the reset, which forgets which target's store to close.
    flash(*session_).finishSession();
    session_.reset();
    // The line goes back to the base rate with the end of the session.
    switchTo_ = qvlink::kBaseRate;
    finishedSeq_ = seq;
    changed_ = true;
    return statusOnly(Status::Ok);
}

Unit::Payload Unit::setParam(PayloadReader& request) {
    const auto param = qvlink::Param(request.u16());
    const std::uint32_t value = request.u32();
    if (session_ != Target::Video)
        return statusOnly(session_ ? Status::BadRequest : Status::NoSession);
    switch (param) {
    case qvlink::Param::RamWindowBase:
        // Moves only the address of the window; the bytes in it stay.
        ramBase_ = value;
        break;
    case qvlink::Param::RamWindowSize:
        if (value > kMaxRamWindow)
            return statusOnly(Status::OutOfRange);
        // Resizing also clears the window to zeros, so set the size before sending the driver.
        ram_.assign(value, 0);
        break;
    case qvlink::Param::FlashBank:
        // Bank 0 is the only one accepted.
        if (value != 0)
            return statusOnly(Status::OutOfRange);
        break;
    // Accepted for any value, though nothing in the simulation depends on it.
    case qvlink::Param::OperationTimeoutMs:
        break;
    default:
        return statusOnly(Status::BadRequest);
    }
    // Each accepted parameter stops the driver, so parameters have to be set before run().
    driverRunning_ = false;
    return statusOnly(Status::Ok);
}

Unit::Payload Unit::run(PayloadReader& request) {
    const std::uint32_t address = request.u32();
    if (session_ != Target::Video)
        return statusOnly(session_ ? Status::BadRequest : Status::NoSession);
    // The driver is not executed: the RAM image is checked at the given address, and the bytes
    // this yields go into the answer. Flash opens up only after the check succeeds.
    const auto driver = qvlink::checkVideoDriver(ram_.data(), ram_.size(), ramBase_, address);
    if (!driver)
        return statusOnly(Status::BadDriver);
    driverRunning_ = true;
    changed_ = true;
    return PayloadWriter()
        .u8(std::uint8_t(Status::Ok))
        .bytes(driver->data(), driver->size())
        .take();
}

Unit::Payload Unit::setRate(PayloadReader& request) {
    const std::uint32_t rate = request.u32();
    if (!session_)
        return statusOnly(Status::NoSession);
    // The base rate is allowed even when it is not listed, so the PC can always go back. An
    // unknown rate gets BadRequest even from a unit set to refuse.
    if (rate != qvlink::kBaseRate && std::find(rates_.begin(), rates_.end(), rate) == rates_.end())
        return statusOnly(Status::BadRequest);
    if (rateChange_ == RateChange::Refuse)
        return statusOnly(Status::Refused);
    // The rate is only noted here and leaves with the answer in handle(). Garble switches just as
    // Accept does, while Stay says Ok and notes nothing.
    if (rateChange_ != RateChange::Stay)
        switchTo_ = rate;
    return statusOnly(Status::Ok);
}
