/*
 * Parses S-record text line by line and feeds header, data and start address to an ImageBuilder,
 * which yields the finished image. The type digit sets the address width, and length and checksum
 * are tested before the fields are used. Two values carry over between lines: whether the end
 * record was seen, and how many data records came before a count record. The code after a failed
 * check counts on the builder's fail call not returning.
 */
#include "image/srecord_reader.h"

#include "image/record_text.h"

#include <cstdint>
#include <vector>

namespace qvlink {

namespace {

// Address bytes of S0..S9; 0 marks the reserved S4.
constexpr int kAddressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

std::uint32_t bigEndian(const std::vector<std::uint8_t>& bytes, std::size_t from, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[from + i];
    return value;
}

} // namespace

Image readSRecords(std::string_view text, const std::string& source, std::size_t maxBytes) {
    ImageBuilder builder(source, maxBytes);
    bool ended = false;
    unsigned dataRecords = 0;

    const int lastLine = forEachLine(text, [&](int line, std::string_view record) {
        if (record.empty())
            return;
        if (ended)
            builder.fail(line, "text after the end record");
        if (record[0] != 'S')
            builder.fail(line, "a record must start with 'S'");
        // Four characters are 'S', the type and two count digits, so the decoded bytes hold at
        // least the count.
        if (record.size() < 4)
            builder.fail(line, "the record is too short");
        const char typeChar = record[1];
        // The range tests come first because they keep the table index within 0 to 9.
        if (typeChar < '0' || typeChar > '9' || kAddressBytes[typeChar - '0'] == 0)
            builder.fail(line, std::string("unknown record type 'S") + typeChar + "'");
        const int type = typeChar - '0';
        const std::vector<std::uint8_t> bytes = decodeHexDigits(record.substr(2), 3, line, builder);
        // The count leaves out its own byte, so a sound record has count + 1 bytes and its
        // checksum sits at bytes[count].
        const std::size_t count = bytes[0];
        if (bytes.size() != count + 1)
            builder.fail(line, "the byte count says " + std::to_string(count) +
                                   " bytes but the record holds " +
                                   std::to_string(bytes.size() - 1));
        unsigned sum = 0;
        for (std::size_t i = 0; i < count; ++i)
            sum += bytes[i];
        const unsigned expected = ~sum & 0xFFu;
        if (bytes[count] != expected)
            builder.fail(line, "checksum is " + hexByte(bytes[count]) + ", expected " +
                                   hexByte(expected));
        const int addressBytes = kAddressBytes[type];
        // Without this check the address could be read past the record, and the size below would
        // wrap around to a huge value.
        if (count < std::size_t(addressBytes) + 1)
            builder.fail(line, "the record is too short for its address");
        const std::uint32_t address = bigEndian(bytes, 1, addressBytes);
        const std::uint8_t* data = bytes.data() + 1 + addressBytes;
        const std::size_t size = count - 1 - addressBytes;

        switch (type) {
        case 0:
            builder.setHeader(std::string(data, data + size));
            break;
        case 1:
        case 2:
        case 3: {
            // 64 bits are needed because the limit for S3 is 2^32. Data may end exactly on it: S1
            // at 0xFFFC with 4 bytes reaches 0x10000 and passes.
            const std::uint64_t limit = 1ull << (8 * addressBytes);
            if (address + std::uint64_t(size) > limit)
                builder.fail(line, "data runs past the end of the " +
                                       std::to_string(8 * addressBytes) + "-bit address space");
            builder.addData(address, data, size, line);
            ++dataRecords;
            break;
        }
        case 5:
        case 6:
            if (size != 0)
                builder.fail(line, "a count record carries no data");
            // The total is compared modulo the field's width: after 65537 data records, an S5
            // record must hold 1.
            if (address != (dataRecords & ((1ull << (8 * addressBytes)) - 1)))
                builder.fail(line, "record count " + std::to_string(address) +
                                       " does not match the " + std::to_string(dataRecords) +
                                       " data records before it");
            break;
        // Only S7, S8 and S9 get here, since S4 was rejected above.
        default:
            if (size != 0)
                builder.fail(line, "an end record carries no data");
            // Zero is passed on like any other address, though the writer also puts 0 there for an
            // image without a start address.
            builder.setStartAddress(address);
            ended = true;
            break;
        }
    });

    if (lastLine == 0)
        builder.fail(0, "the file is empty");
    if (!ended)
        builder.fail(lastLine, "the file ends without an end record (S7, S8 or S9)");
    return builder.finish(lastLine);
}

} // namespace qvlink
