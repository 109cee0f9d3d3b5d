/*
 * Parses Intel HEX text line by line and hands its contents to an ImageBuilder, which yields the
 * finished image. Each record is decoded and passes its length and checksum tests before its type
 * is acted on. Address records change a base that applies to later data records until replaced, so
 * record order matters. The code after a failed check counts on the builder's fail call not
 * returning.
 */
#include "image/intel_hex_reader.h"

#include "image/record_text.h"

#include <cstdint>
#include <vector>

namespace qvlink {

namespace {

std::uint32_t bigEndian(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

void requireSize(const ImageBuilder& builder, int line, unsigned type, std::size_t size,
                 std::size_t wanted) {
    if (size != wanted)
        builder.fail(line, "a type " + hexByte(type) + " record must carry " +
                               std::to_string(wanted) + " bytes, not " + std::to_string(size));
}

} // namespace

Image readIntelHex(std::string_view text, const std::string& source, std::size_t maxBytes) {
    ImageBuilder builder(source, maxBytes);
    bool ended = false;
    std::uint64_t base = 0;

    const int lastLine = forEachLine(text, [&](int line, std::string_view record) {
        // Blank lines are skipped before the end test, so they may also follow the end-of-file
        // record.
        if (record.empty())
            return;
        if (ended)
            builder.fail(line, "text after the end-of-file record");
        if (record[0] != ':')
            builder.fail(line, "a record must start with ':'");
        // The digits start at column 2, after the colon.
        const std::vector<std::uint8_t> bytes = decodeHexDigits(record.substr(1), 2, line, builder);
        // Count, two offset bytes, type and checksum make five bytes even without data; the
        // indexing below relies on them.
        if (bytes.size() < 5)
            builder.fail(line, "the record is too short");
        const std::size_t size = bytes[0];
        if (bytes.size() != size + 5)
            builder.fail(line, "the byte count says " + std::to_string(size) +
                                   " data bytes but the record holds " +
                                   std::to_string(bytes.size() - 5));
        unsigned sum = 0;
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
            sum += bytes[i];
        // The outer mask turns 0x100 into 0 when the sum is a multiple of 256.
        const unsigned expected = (0x100u - (sum & 0xFFu)) & 0xFFu;
        if (bytes.back() != expected)
            builder.fail(line, "checksum is " + hexByte(bytes.back()) + ", expected " +
                                   hexByte(expected));
        const std::uint32_t offset = bigEndian(bytes.data() + 1, 2);
        const unsigned type = bytes[3];
        const std::uint8_t* data = bytes.data() + 4;

        switch (type) {
        case 0x00:
            // Ending exactly on the boundary is allowed: offset 0xFFF0 with 16 bytes gives
            // 0x10000.
            if (offset + size > 0x10000)
                builder.fail(line, "data crosses the end of its 64 KiB block");
            builder.addData(base + offset, data, size, line);
            break;
        case 0x01:
            requireSize(builder, line, type, size, 0);
            ended = true;
            break;
        case 0x02:
            requireSize(builder, line, type, size, 2);
            // A segment counts 16-byte paragraphs: 0x1234 gives base 0x12340.
            base = std::uint64_t(bigEndian(data, 2)) << 4;
            break;
        case 0x03:
            requireSize(builder, line, type, size, 4);
            // Segment and offset combine into a linear address: 0x1000 and 0x0020 give 0x10020.
            builder.setStartAddress((bigEndian(data, 2) << 4) + bigEndian(data + 2, 2));
            break;
        case 0x04:
            requireSize(builder, line, type, size, 2);
            base = std::uint64_t(bigEndian(data, 2)) << 16;
            break;
        case 0x05:
            requireSize(builder, line, type, size, 4);
            builder.setStartAddress(bigEndian(data, 4));
            break;
        default:
            builder.fail(line, "unknown record type " + hexByte(type));
        }
    });

    // Zero means there was no line at all; a text of blank lines only fails the next check
    // instead.
    if (lastLine == 0)
        builder.fail(0, "the file is empty");
    if (!ended)
        builder.fail(lastLine, "the file ends without an end-of-file record (type 0x01)");
    return builder.finish(lastLine);
}

} // namespace qvlink
