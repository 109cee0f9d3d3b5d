#include "link/link_client.h"

namespace qvlink {

LinkClient::LinkClient(ByteTransport& port, LinkSettings settings)
    : link_(port), settings_(settings) {}

void LinkClient::write(const std::vector<Segment>& segments, const Progress& progress,
                       const std::vector<SectorRange>& erase) {
    DataStream(link_, unit_, settings_, Command::Data).run(segments, erase, progress);
}

void LinkClient::writeRam(const std::vector<Segment>& segments) {
    DataStream(link_, unit_, settings_, Command::RamData).run(segments, {}, Progress());
}

} // namespace qvlink
