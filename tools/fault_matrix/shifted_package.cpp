/*
 * Moves an image to another flash base and writes it out as a file that transfers can load. The
 * file is read back and compared before the image is returned, so a writing error shows up here
 * and not as a failed transfer.
 */
#include "tools/fault_matrix/shifted_package.h"

#include "image/image_file.h"
#include "image/image_writer.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace faultmatrix {

namespace {

// Segments must match in number, order, address and data; the start address is not compared.
bool sameImage(const qvlink::Image& a, const qvlink::Image& b) {
    if (a.segments.size() != b.segments.size())
        return false;
    for (std::size_t i = 0; i < a.segments.size(); ++i) {
        if (a.segments[i].address != b.segments[i].address ||
            a.segments[i].data != b.segments[i].data)
            return false;
    }
    return true;
}

} // namespace

qvlink::Image writeShiftedImage(const qvlink::Image& image, std::uint32_t base,
                                const std::string& relativePath, const std::string& folder) {
    qvlink::Image shifted = image;
    // With base 0x10800, a segment at 0x400 moves to 0x10C00.
    for (qvlink::Segment& segment : shifted.segments)
        segment.address += base;
    if (shifted.startAddress)
        *shifted.startAddress += base;
    const bool hex =
        relativePath.size() > 4 && relativePath.substr(relativePath.size() - 4) == ".hex";
    const std::string path = folder + "/" + relativePath;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        // The inner block closes the file before it is read back.
        std::ofstream out(path, std::ios::binary);
        out << (hex ? qvlink::writeIntelHex(shifted) : qvlink::writeSRecords(shifted));
        if (!out.flush())
            throw std::runtime_error("cannot write " + path);
    }
    const qvlink::Image written = qvlink::readImageFile(path);
    if (!sameImage(written, shifted))
        throw std::runtime_error(path + " does not read back as the moved image");
    return written;
}

} // namespace faultmatrix
