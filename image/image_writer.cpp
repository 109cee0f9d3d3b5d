/*
 * Turns an Image into S-record or Intel HEX text. Both writers walk the segments in order, cut
 * them into records and append these to one string; each record's bytes are gathered first, so
 * that the checksum can be summed before they are printed as hex pairs. The S-record path scans
 * the whole image beforehand, because one address width serves its data and end records. The Intel
 * HEX path keeps the upper address half as running state instead.
 */
#include "image/image_writer.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace qvlink {

namespace {

const char kDigits[] = "0123456789ABCDEF";
// What a record's count byte can count.
constexpr std::size_t kMaxRecordBytes = 255;

void appendHex(std::string& out, std::uint8_t byte) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
}

// The caller keeps addressBytes + size + 1 within 255, since the cast to the count byte would drop
// higher bits.
void appendSRecord(std::string& out, int type, int addressBytes, std::uint32_t address,
                   const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes;
    bytes.push_back(std::uint8_t(addressBytes + size + 1));
    for (int i = addressBytes - 1; i >= 0; --i)
        bytes.push_back(std::uint8_t(address >> (8 * i)));
    bytes.insert(bytes.end(), data, data + size);
    unsigned sum = 0;
    for (std::uint8_t b : bytes)
        sum += b;
    // Ones' complement of the low byte of the sum: an S9 record with address 0 has bytes 03 00 00,
    // so its checksum is FC.
    bytes.push_back(std::uint8_t(~sum));
    out += 'S';
    out += char('0' + type);
    for (std::uint8_t b : bytes)
        appendHex(out, b);
    out += "\r\n";
}

void appendHexRecord(std::string& out, std::uint8_t type, std::uint16_t offset,
                     const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes = {std::uint8_t(size), std::uint8_t(offset >> 8),
                                       std::uint8_t(offset), type};
    bytes.insert(bytes.end(), data, data + size);
    unsigned sum = 0;
    for (std::uint8_t b : bytes)
        sum += b;
    // Two's complement, so that all bytes of the record add up to 0 modulo 256. A sum whose low
    // byte is 0 gives 0x100 here, which the cast turns into 0.
    bytes.push_back(std::uint8_t(0x100 - (sum & 0xFF)));
    out += ':';
    for (std::uint8_t b : bytes)
        appendHex(out, b);
    out += "\r\n";
}

} // namespace

std::string writeSRecords(const Image& image, std::size_t perRecord) {
    if (image.header.size() > kMaxRecordBytes - 3)
        throw std::length_error("an S-record header holds at most 252 bytes");
    std::uint64_t highest = 0; // the highest address written, inclusive
    for (const Segment& segment : image.segments) {
        // An empty segment has no last byte, so it must not influence the address width.
        if (!segment.data.empty())
            highest = std::max<std::uint64_t>(highest, segment.end() - 1);
    }
    // The end record shares the width, so a high start address widens the data records too.
    if (image.startAddress)
        highest = std::max<std::uint64_t>(highest, *image.startAddress);
    // For example, a highest address of 0x12345 takes 3 bytes, which selects S2 data records and
    // an S8 end record.
    const int addressBytes = highest <= 0xFFFF ? 2 : highest <= 0xFFFFFF ? 3 : 4;
    const int dataType = addressBytes - 1;
    // The count byte covers the address, the data and the checksum.
    perRecord = std::clamp<std::size_t>(perRecord, 1, kMaxRecordBytes - addressBytes - 1);

    std::string out;
    appendSRecord(out, 0, 2, 0, reinterpret_cast<const std::uint8_t*>(image.header.data()),
                  image.header.size());
    for (const Segment& segment : image.segments) {
        for (std::size_t offset = 0; offset < segment.data.size(); offset += perRecord) {
            const std::size_t size = std::min(perRecord, segment.data.size() - offset);
            appendSRecord(out, dataType, addressBytes, segment.address + std::uint32_t(offset),
                          segment.data.data() + offset, size);
        }
    }
    appendSRecord(out, 10 - dataType, addressBytes, image.startAddress.value_or(0), nullptr, 0);
    return out;
}

std::string writeIntelHex(const Image& image, std::size_t perRecord) {
    // The lower bound of 1 keeps the loop below advancing. The count byte covers data only here,
    // so all 255 are usable.
    perRecord = std::clamp<std::size_t>(perRecord, 1, kMaxRecordBytes);
    std::string out;
    // No real upper half equals -1, so the first data record gets an address record before it even
    // when its upper half is 0.
    std::int64_t upper = -1;
    for (const Segment& segment : image.segments) {
        std::size_t offset = 0;
        while (offset < segment.data.size()) {
            const std::uint32_t address = segment.address + std::uint32_t(offset);
            if (std::int64_t(address >> 16) != upper) {
                upper = address >> 16;
                const std::uint8_t value[2] = {std::uint8_t(upper >> 8), std::uint8_t(upper)};
                appendHexRecord(out, 0x04, 0, value, 2);
            }
            // A record never crosses a 64 KiB boundary.
            const std::size_t room = 0x10000 - (address & 0xFFFF);
            // At address 0x1FFF0 the room is 16, so a 32-byte record is cut to 16; the next pass
            // starts at 0x20000 and writes a new upper half.
            const std::size_t size = std::min({perRecord, segment.data.size() - offset, room});
            appendHexRecord(out, 0x00, std::uint16_t(address), segment.data.data() + offset, size);
            offset += size;
        }
    }
    if (image.startAddress) {
        const std::uint32_t start = *image.startAddress;
        const std::uint8_t value[4] = {std::uint8_t(start >> 24), std::uint8_t(start >> 16),
                                       std::uint8_t(start >> 8), std::uint8_t(start)};
        appendHexRecord(out, 0x05, 0, value, 4);
    }
    appendHexRecord(out, 0x01, 0, nullptr, 0);
    return out;
}

} // namespace qvlink
