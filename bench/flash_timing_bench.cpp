// Transfers against units whose flash takes real time: each image goes
// through a whole flash job over a pty against unitsim at 115200 baud, to a
// unit that programs at 20, 40 and 100 KB/s (erasing a 4 KiB sector in
// 40 ms) and to one that programs and erases in no time, compressed and
// plain. Prints the seconds and the fraction bound / seconds, where the
// bound is the larger of two times no link can beat: the line's time for
// the compressed bytes (image bytes / (line rate x the image's gzip -9
// ratio)) and the unit's own work (image bytes / programming rate + the
// erase time of the sectors it erases). Prints figures; asserts nothing.
//
// usage: flash_timing_bench IMAGE...
#include "bench/bench_images.h"
#include "link/flash_job.h"
#include "link/image_file.h"
#include "link/posix_serial_port.h"
#include "tools/unitsim/sim_runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace qvlink;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kLineBytesPerSecond = 115200.0 / 10.0;
constexpr double kSectorEraseSeconds = 0.040;

struct Subject {
    std::string name;
    Image image;
};

struct Unit {
    const char* name;
    double rate; // bytes programmed per second; 0: no time
};

// Seconds of one whole flash job on a fresh unit: greeting, sector
// checksums, erase and write, verify, finish.
double flashJob(const std::string& dir, const Image& image, const Unit& unit, bool compressed,
                LinkStats& stats) {
    const std::string clean = "rm -rf '" + dir + "/flash'";
    if (std::system(clean.c_str()) != 0)
        throw std::runtime_error("cannot clear the flash");
    std::vector<std::string> options = {"--baud", "115200", "--max-time", "900"};
    if (unit.rate > 0)
        options.insert(options.end(), {"--program-rate", std::to_string(unit.rate), "--erase-ms",
                                       std::to_string(int(kSectorEraseSeconds * 1000))});
    else
        options.push_back("--instant");
    if (!compressed)
        options.insert(options.end(), {"--without", "inflate"});
    SimRunner sim(QV_UNITSIM_PATH, dir, options);
    PosixSerialPort port(sim.port());
    LinkClient client(port);
    const auto start = Clock::now();
    runFlashJob(client, Target::Dsp1, image, Progress());
    stats = client.stats();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    std::string dir = "/tmp/flash-timing-bench-XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr)
        return 1;
    int status = 0;
    try {
        std::vector<Subject> subjects;
        for (int i = 1; i < argc; ++i)
            subjects.push_back({baseName(argv[i]), readImageFile(argv[i])});
        subjects.push_back({"random bytes (generated)", randomImage(256 * 1024)});
        const Unit units[] = {
            {"20 KB/s", 20000}, {"40 KB/s", 40000}, {"100 KB/s", 100000}, {"instant", 0}};

        std::printf("%-26s %-9s %9s %7s %8s %8s %8s %8s %9s\n", "image", "unit", "bytes", "gzip-9",
                    "bound s", "plain s", "of bound", "deflate s", "of bound");
        for (const Subject& subject : subjects) {
            const double ratio = gzipRatio(dir, subject.image);
            const double bytes = double(subject.image.totalBytes());
            const std::size_t sectors = sectorCount(
                eraseRanges(subject.image.segments, 0, unitFlash(Target::Dsp1).sectorSize),
                unitFlash(Target::Dsp1).sectorSize);
            for (const Unit& unit : units) {
                const double lineBound = bytes / (kLineBytesPerSecond * ratio);
                const double unitBound =
                    unit.rate > 0 ? bytes / unit.rate + double(sectors) * kSectorEraseSeconds : 0;
                const double bound = std::max(lineBound, unitBound);
                LinkStats plainStats, stats;
                const double plain = flashJob(dir, subject.image, unit, false, plainStats);
                const double deflate = flashJob(dir, subject.image, unit, true, stats);
                std::printf("%-26s %-9s %9zu %7.2f %8.1f %8.1f %8.3f %9.1f %9.3f   (%zu line "
                            "bytes, %zu resends, %zu time-outs)%s\n",
                            subject.name.c_str(), unit.name, subject.image.totalBytes(), ratio,
                            bound, plain, bound / plain, deflate, bound / deflate, stats.bytesSent,
                            stats.resends + plainStats.resends,
                            stats.timeouts + plainStats.timeouts,
                            deflate > plain ? "  (compressed slower than plain)" : "");
                std::fflush(stdout);
            }
        }
        std::printf("bound: the larger of the line's time for the compressed bytes and the "
                    "unit's programming and erase time; of bound: bound / seconds\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "flash_timing_bench: %s\n", error.what());
        status = 1;
    }
    const std::string clean = "rm -rf '" + dir + "'";
    if (std::system(clean.c_str()) != 0)
        status = 1;
    return status;
}
