#include "portable/connection_string.h"

#include "portable/serial_ports.h"

#include <cctype>
#include <map>

namespace {

constexpr std::size_t kMaxTextLength = 256;

std::string Trimmed(const std::string& text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isSpace(text[first])) {
        ++first;
    }
    while (last > first && isSpace(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// A decimal number without sign or leading zero, at most `limit`; 0 when
// the text is not one.
unsigned DecimalUpTo(const std::string& digits, unsigned limit) {
    if (digits.empty() || digits.size() > 9 || digits[0] == '0') {
        return 0;
    }
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + unsigned(c - '0');
    }
    return value <= limit ? value : 0;
}

[[noreturn]] void Fail(const std::string& reason) {
    throw ConnectionStringError("Invalid connection string: " + reason + ".");
}

// Quotes a piece of the caller's text for a message, cut short when long.
std::string Quoted(const std::string& text) {
    std::string shown;
    for (char c : text.substr(0, 40)) {
        const unsigned char byte = static_cast<unsigned char>(c);
        shown += byte >= 0x20 && byte < 0x7F ? c : '?';
    }
    return "\"" + shown + (text.size() > 40 ? "...\"" : "\"");
}

std::map<std::string, std::string> Items(const std::string& text) {
    std::map<std::string, std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string item = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (item.empty()) {
            if (end == text.size()) {
                break;
            }
            Fail("empty item");
        }
        const std::size_t equals = item.find('=');
        if (equals == std::string::npos) {
            Fail(Quoted(item) + " is not of the form KEY=value");
        }
        const std::string key = Upper(Trimmed(item.substr(0, equals)));
        const std::string value = Trimmed(item.substr(equals + 1));
        if (key != "PROTOCOL" && key != "PORT" && key != "SPEED") {
            Fail("unknown key " + Quoted(key) + " (PROTOCOL, PORT and SPEED are known)");
        }
        if (value.empty()) {
            Fail(key + " has no value");
        }
        if (!items.emplace(key, value).second) {
            Fail(key + " is given twice");
        }
    }
    return items;
}

} // namespace

ConnectionSettings ParseConnectionString(const std::string& text) {
    if (text.size() > kMaxTextLength) {
        Fail("longer than " + std::to_string(kMaxTextLength) + " characters");
    }
    const std::map<std::string, std::string> items = Items(text);
    const auto protocol = items.find("PROTOCOL");
    if (protocol == items.end()) {
        Fail("PROTOCOL is missing");
    }
    if (Upper(protocol->second) != "SERIAL1") {
        Fail("unknown protocol " + Quoted(protocol->second) + " (only SERIAL1 is supported)");
    }
    const auto port = items.find("PORT");
    if (port == items.end()) {
        Fail("PORT is missing");
    }
    const std::string portText = Upper(port->second);
    const unsigned number =
        portText.compare(0, 3, "COM") == 0 ? DecimalUpTo(portText.substr(3), kLastComPort) : 0;
    if (number < kFirstComPort) {
        Fail("port " + Quoted(port->second) + " is not a serial port from COM1 to COM255");
    }
    const auto speed = items.find("SPEED");
    if (speed != items.end() && DecimalUpTo(speed->second, 999999999) != kConnectionSpeed) {
        Fail("speed " + Quoted(speed->second) + " is not supported (only 115200)");
    }
    return {number, kConnectionSpeed, ComPortStoredName(number)};
}
