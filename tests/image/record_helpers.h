#pragma once

#include <cstdio>
#include <string>

// Builds one record with a correct byte count and checksum from the hex of
// its address and data, so each test can break exactly one thing.
inline std::string sRecord(int type, const std::string& addressAndData) {
    const unsigned count = unsigned(addressAndData.size() / 2 + 1);
    unsigned sum = count;
    for (std::size_t i = 0; i + 1 < addressAndData.size(); i += 2)
        sum += unsigned(std::stoul(addressAndData.substr(i, 2), nullptr, 16));
    char head[8];
    char tail[4];
    std::snprintf(head, sizeof head, "S%d%02X", type, count);
    std::snprintf(tail, sizeof tail, "%02X", ~sum & 0xFFu);
    return head + addressAndData + tail + "\r\n";
}

inline std::string hexRecord(unsigned type, const std::string& offset, const std::string& data) {
    const unsigned count = unsigned(data.size() / 2);
    unsigned sum = count + type;
    const std::string body = offset + data;
    for (std::size_t i = 0; i + 1 < body.size(); i += 2)
        sum += unsigned(std::stoul(body.substr(i, 2), nullptr, 16));
    char head[8];
    char typeText[4];
    char tail[4];
    std::snprintf(head, sizeof head, ":%02X", count);
    std::snprintf(typeText, sizeof typeText, "%02X", type);
    std::snprintf(tail, sizeof tail, "%02X", (0x100u - (sum & 0xFFu)) & 0xFFu);
    return head + offset + typeText + data + tail + "\r\n";
}
