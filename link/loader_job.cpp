#include "link/loader_job.h"

#include "link/flash_job.h"
#include "link/image_file.h"
#include "link/image_naming.h"

#include <chrono>
#include <cstdio>

namespace qvlink {

namespace {

std::string line(const std::string& text) {
    return " " + text + "\r\n";
}

} // namespace

std::string runLoaderJob(const std::string& port, const std::string& imagePath,
                         const PortOpener& open, ProgressMeter& progress,
                         const LinkSettings& settings) {
    progress.set(0.0f);
    const std::string name = baseName(imagePath);
    const std::optional<Target> target = targetFromFileName(imagePath);
    if (!target)
        return line("The file " + name + " is not a DSP or MCU upgrade file. Nothing was sent.");
    if (*target == Target::Video)
        return line("The file " + name +
                    " is a video image; this loader writes DSP and MCU "
                    "images only. Nothing was sent.");
    const std::string part = targetName(*target);

    Image image;
    try {
        image = readImageFile(imagePath);
    } catch (const ImageError& error) {
        return line("The " + part + " image is not valid: " + error.what() +
                    ". Nothing was sent to the unit.");
    }

    const auto started = std::chrono::steady_clock::now();
    bool sending = false;
    try {
        const std::unique_ptr<ByteTransport> transport = open(port);
        LinkClient client(*transport, settings);
        const FlashJobResult result =
            runFlashJob(client, *target, image, [&](std::size_t done, std::size_t total) {
                sending = true;
                progress.raise(kUnverifiedCeiling * float(double(done) / double(total)));
            });
        progress.set(100.0f);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        char figures[128];
        std::snprintf(figures, sizeof figures, "%zu bytes in %.1f seconds", result.bytes, seconds);
        return line(part + " written and verified on " + port + ": " + figures + " (" + name +
                    ").");
    } catch (const LinkError& error) {
        std::string text = line("Writing the " + part + " failed: " + error.what());
        if (sending)
            text += line("The " + part + " holds an incomplete image. Run the upgrade again.");
        return text;
    } catch (const std::exception& error) {
        return line("Writing the " + part + " failed: " + error.what());
    }
}

} // namespace qvlink
