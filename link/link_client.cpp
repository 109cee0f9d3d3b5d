#include "link/link_client.h"

namespace qvlink {

LinkClient::LinkClient(ByteTransport& port, LinkSettings settings)
    : link_(port), settings_(settings) {}

LinkSettings LinkClient::writeSettings() const {
    LinkSettings settings = settings_;
    // The line times of the retransmit timer follow the rate in force.
    if (settings.baud > 0)
        settings.baud = int(rate_);
    return settings;
}

namespace {

std::size_t bytesOf(const std::vector<Segment>& segments) {
    std::size_t bytes = 0;
    for (const Segment& segment : segments)
        bytes += segment.data.size();
    return bytes;
}

} // namespace

void LinkClient::write(const std::vector<Segment>& segments, const Progress& progress,
                       const std::vector<SectorRange>& erase) {
    holdRate();
    if (worthRaising(bytesOf(segments)))
        raiseRate();
    writeRate_ = rate_;
    const LinkSettings settings = writeSettings();
    DataStream(link_, unit_, settings, Command::Data, rate_).run(segments, erase, progress);
}

void LinkClient::writeRam(const std::vector<Segment>& segments) {
    holdRate();
    if (worthRaising(bytesOf(segments)))
        raiseRate();
    writeRate_ = rate_;
    const LinkSettings settings = writeSettings();
    DataStream(link_, unit_, settings, Command::RamData, rate_).run(segments, {}, Progress());
}

} // namespace qvlink
