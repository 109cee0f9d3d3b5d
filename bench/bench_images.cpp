#include "bench/bench_images.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>

using namespace qvlink;

double gzipRatio(const std::string& dir, const Image& image) {
    const std::string path = dir + "/image.bin";
    {
        std::ofstream out(path, std::ios::binary);
        for (const Segment& segment : image.segments)
            out.write(reinterpret_cast<const char*>(segment.data.data()),
                      std::streamsize(segment.data.size()));
    }
    const std::string command = "gzip -9 -n -c '" + path + "' | wc -c";
    FILE* pipe = ::popen(command.c_str(), "r");
    unsigned long compressed = 0;
    const bool read = pipe != nullptr && std::fscanf(pipe, "%lu", &compressed) == 1;
    if (pipe != nullptr)
        ::pclose(pipe);
    if (!read || compressed == 0)
        throw std::runtime_error("gzip failed");
    return double(image.totalBytes()) / double(compressed);
}

Image randomImage(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint64_t x = 88172645463325252ull;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = std::uint8_t(x >> 32);
    }
    Image image;
    image.segments.push_back({0, std::move(bytes)});
    return image;
}

FreshUnitWork freshUnitWork(const qvlink::Image& image, const qvlink::FlashGeometry& flash) {
    std::map<std::uint64_t, std::pair<bool, std::size_t>> sectors; // written, image bytes
    for (const qvlink::Segment& segment : image.segments) {
        for (std::size_t i = 0; i < segment.data.size(); ++i) {
            auto& sector = sectors[(segment.address + i - flash.base) / flash.sectorSize];
            sector.first = sector.first || segment.data[i] != 0xFF;
            ++sector.second;
        }
    }
    FreshUnitWork work;
    for (const auto& item : sectors) {
        if (item.second.first) {
            ++work.sectors;
            work.bytes += item.second.second;
        }
    }
    return work;
}
