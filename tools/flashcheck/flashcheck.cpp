// Compares a unit's flash file with an image file byte for byte: every byte
// of the image must lie at its address in the flash. Prints the image's size
// and the CRC-32 of its bytes as read back from the flash; exits 1 and names
// the first differing address otherwise.
//   flashcheck FLASH_FILE IMAGE_FILE [--base ADDRESS]
#include "link/crc32.h"
#include "image/image_file.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
int usage() {
    std::fprintf(stderr, "usage: flashcheck FLASH_FILE IMAGE_FILE [--base ADDRESS]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--base")) {
        return usage();
    }
    const std::uint64_t base = argc == 5 ? std::strtoull(argv[4], nullptr, 0) : 0;
    std::ifstream flashFile(argv[1], std::ios::binary);
    if (!flashFile) {
        std::fprintf(stderr, "flashcheck: cannot open %s\n", argv[1]);
        return 2;
    }
    const std::vector<char> flash((std::istreambuf_iterator<char>(flashFile)),
                                  std::istreambuf_iterator<char>());
    qvlink::Image image;
    try {
        image = qvlink::readImageFile(argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "flashcheck: %s\n", error.what());
        return 2;
    }
    std::uint32_t crc = 0;
    for (const qvlink::Segment& segment : image.segments) {
        for (std::size_t i = 0; i < segment.data.size(); ++i) {
            const std::uint64_t address = segment.address + i;
            const std::uint64_t offset = address - base;
            if (address < base || offset >= flash.size() ||
                static_cast<std::uint8_t>(flash[offset]) != segment.data[i]) {
                std::printf("%s differs at 0x%08llX\n", qvlink::baseName(argv[2]).c_str(),
                            static_cast<unsigned long long>(address));
                return 1;
            }
        }
        crc = qvlink::crc32Of(reinterpret_cast<const std::uint8_t*>(flash.data()) +
                                  (segment.address - base),
                              segment.data.size(), crc);
    }
    std::printf("%s %zu 0x%08X equal\n", qvlink::baseName(argv[2]).c_str(), image.totalBytes(),
                crc);
    return 0;
}
