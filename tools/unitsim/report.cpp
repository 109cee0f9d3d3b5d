/*
 * Puts the simulator's state into one JSON text in memory and hands it to the writer in a single
 * call. Line counters come from the LineModel, rejected frames, response tests and erase times
 * from the Unit. The targets part walks the flash stores the unit has opened, so a target that no
 * session has used does not appear.
 */
#include "tools/unitsim/report.h"

#include <cstdio>
#include <sstream>

namespace {

const char* targetKey(qvlink::Target target) {
    switch (target) {
    case qvlink::Target::Dsp1:
        return "dsp1";
    case qvlink::Target::Dsp2:
        return "dsp2";
    case qvlink::Target::Mcu:
        return "mcu";
    // Video shares the return below the switch, so the function yields a key on every path without
    // a default case.
    case qvlink::Target::Video:
        break;
    }
    return "video";
}

// The quotes belong to the result, since JSON has no hexadecimal numbers: 0x1A2B gives
// "0x00001A2B", 13 of the 16 bytes with the terminator.
std::string hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "\"0x%08X\"", value);
    return text;
}

// A quote or backslash in a path would otherwise end or alter the JSON string: a"b becomes "a\"b".
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

void writeReport(FileWriter& writer, const std::string& path, const SimOptions& options,
                 const Unit& unit, const LineModel& line, bool running) {
    std::ostringstream json;
    json << "{\n  \"running\": " << (running ? "true" : "false") << ",\n";
    json << "  \"line\": {\"baud\": " << options.baud
         << ", \"bytes_received\": " << line.bytesReceived()
         << ", \"bytes_sent\": " << line.bytesSent()
         << ", \"frames_rejected\": " << unit.framesRejected()
         << ", \"frames_damaged\": " << line.framesDamaged()
         << ", \"response_tests\": " << unit.responseTests()
         << ", \"dead\": " << (line.dead() ? "true" : "false") << ", \"rate\": " << line.rate()
         << ", \"rate_switches\": " << line.rateSwitches()
         << ", \"rate_reverts\": " << line.rateReverts() << "},\n";
    // Erase times are the ones in effect, so an option left at -1 shows as real milliseconds.
    json << "  \"flash_timing\": {\"program_bytes_per_second\": " << options.programRate
         << ", \"erase_ms_per_sector\": {\"dsp\": " << unit.eraseMs(qvlink::Target::Dsp1)
         << ", \"mcu\": " << unit.eraseMs(qvlink::Target::Mcu)
         << ", \"video\": " << unit.eraseMs(qvlink::Target::Video) << "}},\n";
    json << "  \"targets\": {";
    bool first = true;
    for (const auto& entry : unit.flashes()) {
        const FlashStore& flash = *entry.second;
        json << (first ? "\n" : ",\n") << "    \"" << targetKey(entry.first) << "\": {"
             << "\"flash_file\": " << quoted(flash.path())
             << ", \"bytes_written\": " << flash.bytesProgrammed()
             << ", \"bytes_erased\": " << flash.bytesErased()
             << ", \"crc32\": " << hex32(flash.crcOfAll())
             << ", \"complete\": " << (flash.complete() ? "true" : "false") << ", \"regions\": [";
        bool firstRegion = true;
        for (const FlashStore::Region& region : flash.programmedRegions()) {
            json << (firstRegion ? "" : ", ") << "{\"address\": " << region.address
                 << ", \"length\": " << region.length << ", \"crc32\": " << hex32(region.crc)
                 << "}";
            firstRegion = false;
        }
        json << "]}";
        first = false;
    }
    // With no targets the object closes as {} on its own line.
    json << (first ? "}\n}\n" : "\n  }\n}\n");

    writer.replace(path, json.str());
}
