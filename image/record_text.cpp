/*
 * Holds the text handling that both record readers share: splitting into lines, decoding hex pairs
 * and wording bytes for messages. The decoder reports problems through the caller's ImageBuilder,
 * so its errors carry that reader's source and line.
 */
#include "image/record_text.h"

#include <cstdio>

namespace qvlink {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string printable(char c) {
    // Where char is signed, bytes from 0x80 up are negative; the cast keeps the range test and the
    // printed value right.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F)
        return std::string("'") + c + "'";
    return "byte " + hexByte(u);
}

} // namespace

std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

int forEachLine(std::string_view text,
                const std::function<void(int line, std::string_view record)>& visit) {
    int line = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find('\n', start);
        // A final line break adds no extra line: "a\nb" and "a\nb\n" both count two.
        const std::size_t next = stop == std::string_view::npos ? text.size() : stop + 1;
        if (stop == std::string_view::npos)
            stop = text.size();
        std::string_view record = text.substr(start, stop - start);
        while (!record.empty() &&
               (record.back() == '\r' || record.back() == ' ' || record.back() == '\t'))
            record.remove_suffix(1);
        visit(++line, record);
        start = next;
    }
    return line;
}

std::vector<std::uint8_t> decodeHexDigits(std::string_view digits, int firstColumn, int line,
                                          const ImageBuilder& builder) {
    // Checking every character first reports a stray one by its column rather than as an odd
    // length, and keeps -1 out of the arithmetic below.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (hexValue(digits[i]) < 0)
            builder.fail(line, "character " + printable(digits[i]) + " at column " +
                                   std::to_string(firstColumn + int(i)) + " is not a hex digit");
    }
    if (digits.size() % 2 != 0)
        builder.fail(line, "the record has an odd number of hex digits");
    std::vector<std::uint8_t> bytes(digits.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] =
            static_cast<std::uint8_t>(hexValue(digits[2 * i]) * 16 + hexValue(digits[2 * i + 1]));
    return bytes;
}

} // namespace qvlink
