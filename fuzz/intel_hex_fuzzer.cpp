// Any text either is refused with an ImageError or gives a sound image that
// survives a write and a second read unchanged.
#include "fuzz/image_invariants.h"
#include "image/image_writer.h"
#include "image/intel_hex_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qvlink::Image image;
    try {
        image = qvlink::readIntelHex(text, "fuzz.hex", kFuzzMaxBytes);
    } catch (const qvlink::ImageError& error) {
        checkMessage(error);
        return 0;
    }
    checkImage(image);
    checkSameImage(image, qvlink::readIntelHex(qvlink::writeIntelHex(image), "again.hex"));
    return 0;
}
