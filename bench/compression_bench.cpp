// Compressed data frames against plain ones: each image goes through a whole
// flash job twice over a pty against unitsim at 115200 baud, once with a
// unit that inflates and once with one that does not. Prints for each image
// the plain and the compressed throughput as fractions of the line's
// 11,520 B/s, and the compressed one against the image's bound: the line
// rate times what gzip -9 makes of the image's bytes. Prints figures;
// asserts nothing.
//
// usage: compression_bench DRIVER.hex IMAGE...
// (the video flash driver serves images that only the video flash holds)
#include "bench/bench_images.h"
#include "link/flash_job.h"
#include "image/image_file.h"
#include "serial/posix_serial_port.h"
#include "tools/unitsim/sim_runner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace qvlink;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kLineBytesPerSecond = 115200.0 / 10.0;

struct Subject {
    std::string name;
    Image image;
};

// Seconds one whole flash job to a fresh unit takes: greeting, erase,
// write, verify, finish.
double flashJob(const std::string& dir, const Image& image, const Image& driver, bool inflate,
                LinkStats& stats) {
    const std::string clean = "rm -rf '" + dir + "/flash'";
    if (std::system(clean.c_str()) != 0)
        throw std::runtime_error("cannot clear the flash");
    std::vector<std::string> options = {"--baud", "115200", "--rates", "none", "--max-time", "900"};
    if (!inflate)
        options.insert(options.end(), {"--without", "inflate"});
    SimRunner sim(QV_UNITSIM_PATH, dir, options);
    PosixSerialPort port(sim.port());
    LinkClient client(port);
    const auto start = Clock::now();
    if (fitsFlash(image, unitFlash(Target::Dsp1))) {
        runFlashJob(client, Target::Dsp1, image, Progress());
    } else {
        const UnitInfo unit = client.hello(Target::Video);
        client.setParam(Param::RamWindowBase, 0x3000);
        client.setParam(Param::RamWindowSize, 0x1000);
        client.writeRam(driver.segments);
        client.run(driver.startAddress.value_or(0));
        programImage(client, unit, image, Progress());
    }
    stats = client.stats();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: compression_bench DRIVER.hex IMAGE...\n");
        return 2;
    }
    std::string dir = "/tmp/compression-bench-XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr)
        return 1;
    int status = 0;
    try {
        const Image driver = readImageFile(argv[1]);
        std::vector<Subject> subjects;
        for (int i = 2; i < argc; ++i)
            subjects.push_back({baseName(argv[i]), readImageFile(argv[i])});
        subjects.push_back({"random bytes (generated)", randomImage(256 * 1024)});

        std::printf("%-28s %9s %7s %7s %7s %9s %8s\n", "image", "bytes", "gzip-9", "plain",
                    "deflate", "of bound", "/plain");
        for (const Subject& subject : subjects) {
            const double ratio = gzipRatio(dir, subject.image);
            LinkStats plainStats, stats;
            const double plain = flashJob(dir, subject.image, driver, false, plainStats);
            const double deflate = flashJob(dir, subject.image, driver, true, stats);
            const double bytes = double(subject.image.totalBytes());
            const double plainShare = bytes / plain / kLineBytesPerSecond;
            const double deflateShare = bytes / deflate / kLineBytesPerSecond;
            std::printf("%-28s %9zu %7.2f %7.3f %7.3f %9.3f %8.3f   (%zu compressed frames, "
                        "%zu line bytes)\n",
                        subject.name.c_str(), subject.image.totalBytes(), ratio, plainShare,
                        deflateShare, deflateShare / ratio, plain / deflate, stats.deflatedFrames,
                        stats.bytesSent);
            std::fflush(stdout);
        }
        std::printf("plain, deflate: image bytes per second over 11,520 B/s (whole job); "
                    "of bound: deflate over gzip-9; /plain: deflate over plain\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "compression_bench: %s\n", error.what());
        status = 1;
    }
    const std::string clean = "rm -rf '" + dir + "'";
    if (std::system(clean.c_str()) != 0)
        status = 1;
    return status;
}
