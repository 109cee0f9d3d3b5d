// mkpackage: writes the sample upgrade package (four firmware images and the
// video flash driver), the same bytes for the same seed and version.
#include "image/image_writer.h"
#include "link/video_driver.h"
#include "tools/mkpackage/firmware_generator.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

const char kUsage[] = "usage: mkpackage --out DIR [--version 1.20] [--seed N]\n"
                      "  writes DIR/firmware/AVRq71q72_{DSP1,DSP2,MCU}_<version>.s24,\n"
                      "  DIR/firmware/AVRq71q72_VID_<version>.hex and DIR/isp_16_ext.hex\n";

// Where the video processor takes a flash driver, and the driver's size.
constexpr std::uint32_t kDriverLoadAddress = 0x3000;
constexpr std::size_t kDriverCodeBytes = 3040;

// Returns false after printing the system's reason. Binary mode keeps the line ends of the text as
// they are.
bool writeFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Closing comes first in the condition so that the file is closed even after a short write.
    // Its result counts too, because buffered bytes may reach the disk only here.
    if (std::fclose(file) != 0 || !written) {
        std::perror(path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string out;
    std::string version = "1.20";
    std::uint64_t seed = 20240517;
    // Options come as name and value pairs, so with the program name argc is odd; "--out" without
    // a value makes it 2 and leads to the usage text.
    bool understood = argc % 2 == 1;
    for (int i = 1; understood && i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--out")
            out = argv[i + 1];
        else if (name == "--version")
            version = argv[i + 1];
        else if (name == "--seed")
            seed = std::strtoull(argv[i + 1], nullptr, 0);
        else
            understood = false;
    }
    if (!understood || out.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The mkdir() results are not checked, since a folder that already exists also makes it fail.
    // A folder that could not be made shows up when writeFile() cannot open its file. The parent
    // of DIR must exist.
    const std::string firmware = out + "/firmware";
    ::mkdir(out.c_str(), 0755);
    ::mkdir(firmware.c_str(), 0755);

    // One generator serves all five files in turn, so changing a layout or the order of the calls
    // below also changes the bytes of the files after it.
    FirmwareGenerator generator(seed);
    // With the default version, name("DSP1", ".s24") gives "AVRq71q72_DSP1_1.20.s24"; with an
    // empty extension it gives the image header.
    const auto name = [&](const char* part, const char* extension) {
        return std::string("AVRq71q72_") + part + "_" + version + extension;
    };
    // The &= operator does not short-circuit, so after a failed write the remaining files are
    // still generated and written, and the exit code is 1.
    bool ok = true;
    // DSP parts: 24-bit words, 512 KiB each; MCU: 16-bit words, about 256 KiB.
    ok &= writeFile(
        firmware + "/" + name("DSP1", ".s24"),
        qvlink::writeSRecords(generator.image(
            {{0x000000, 0x2A000}, {0x030000, 0x38000}, {0x070000, 0x1E000}}, 3, name("DSP1", ""))));
    ok &= writeFile(
        firmware + "/" + name("DSP2", ".s24"),
        qvlink::writeSRecords(generator.image(
            {{0x000000, 0x18000}, {0x020000, 0x40000}, {0x068000, 0x28000}}, 3, name("DSP2", ""))));
    ok &= writeFile(
        firmware + "/" + name("MCU", ".s24"),
        qvlink::writeSRecords(generator.image(
            {{0x000000, 0x100}, {0x000400, 0x2FC00}, {0x038000, 0x10000}}, 2, name("MCU", ""))));
    // Video processor: 32-bit words, 1 MiB.
    ok &= writeFile(firmware + "/" + name("VID", ".hex"),
                    qvlink::writeIntelHex(generator.image(
                        {{0x000000, 0x80000}, {0x0A0000, 0x50000}, {0x180000, 0x30000}}, 4, "")));

    qvlink::Image driver;
    driver.segments.push_back(
        {kDriverLoadAddress, qvlink::buildVideoDriver(generator.code(kDriverCodeBytes, 2),
                                                      kDriverLoadAddress, 0, "ISP16X")});
    // The segment begins with the driver's header at the load address, so the start address skips
    // it to point at the code.
    driver.startAddress = kDriverLoadAddress + std::uint32_t(qvlink::kVideoDriverHeaderBytes);
    ok &= writeFile(out + "/isp_16_ext.hex", qvlink::writeIntelHex(driver));
    return ok ? 0 : 1;
}
