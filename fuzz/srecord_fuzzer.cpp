// Any text either is refused with an ImageError or gives a sound image that
// survives a write and a second read unchanged.
#include "fuzz/image_invariants.h"
#include "image/image_writer.h"
#include "image/srecord_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qvlink::Image image;
    try {
        image = qvlink::readSRecords(text, "fuzz.s24", kFuzzMaxBytes);
    } catch (const qvlink::ImageError& error) {
        checkMessage(error);
        return 0;
    }
    checkImage(image);
    checkSameImage(image, qvlink::readSRecords(qvlink::writeSRecords(image), "again.s24"));
    return 0;
}
