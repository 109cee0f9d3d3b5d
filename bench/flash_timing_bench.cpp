// Transfers against units whose flash takes real time: each image goes
// through a whole flash job over a pty against unitsim at 115200 baud, to a
// unit that programs at 20, 40 and 100 KB/s (erasing a 4 KiB sector in
// 40 ms) and to one that programs and erases in no time, compressed and
// plain. Prints the seconds and the fraction bound / seconds, where the
// bound is the larger of two times no link can beat: the line's time for
// the compressed bytes (image bytes / (line rate x the image's gzip -9
// ratio)) and the unit's own work (the bytes it programs / programming
// rate + the erase time of the sectors it erases; the unit is fresh, so
// only the sectors that hold a byte other than 0xFF). Prints figures;
// asserts nothing.
// With --erase-ms, each sector takes that long to erase instead, on every
// unit, the instant one too; --rates picks the units by programming rate
// (0: instant).
//
// usage: flash_timing_bench [--erase-ms MS] [--rates R,R...] IMAGE...
#include "bench/bench_images.h"
#include "link/flash_job.h"
#include "image/image_file.h"
#include "serial/posix_serial_port.h"
#include "tools/unitsim/sim_runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <fstream>
#include <map>
#include <optional>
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

struct Unit {
    std::string name;
    double rate;         // bytes programmed per second; 0: no time
    double eraseSeconds; // of one sector
};

// Seconds of one whole flash job on a fresh unit: greeting, sector
// checksums, erase and write, verify, finish.
double flashJob(const std::string& dir, const Image& image, const Unit& unit, bool compressed,
                LinkStats& stats) {
    const std::string clean = "rm -rf '" + dir + "/flash'";
    if (std::system(clean.c_str()) != 0)
        throw std::runtime_error("cannot clear the flash");
    std::vector<std::string> options = {
        "--baud",         "115200",
        "--rates",        "none",
        "--max-time",     "900",
        "--program-rate", std::to_string(int(unit.rate)),
        "--erase-ms",     std::to_string(int(unit.eraseSeconds * 1000))};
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
        // The slow units erase a 4 KiB sector in 40 ms, as on-chip flash does.
        std::optional<double> eraseSeconds;
        std::vector<double> rates = {20000, 40000, 100000, 0};
        std::vector<Subject> subjects;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--erase-ms" && i + 1 < argc) {
                eraseSeconds = std::atof(argv[++i]) / 1000;
            } else if (arg == "--rates" && i + 1 < argc) {
                rates.clear();
                for (const char* at = argv[++i]; *at != '\0';) {
                    char* end = nullptr;
                    rates.push_back(std::strtod(at, &end));
                    at = *end == ',' ? end + 1 : end;
                    if (end == at && *end != '\0')
                        throw std::runtime_error("--rates takes numbers separated by commas");
                }
            } else {
                subjects.push_back({baseName(arg), readImageFile(arg)});
            }
        }
        subjects.push_back({"random bytes (generated)", randomImage(256 * 1024)});
        std::vector<Unit> units;
        for (const double rate : rates) {
            const std::string name =
                rate > 0 ? std::to_string(int(rate / 1000)) + " KB/s" : std::string("instant");
            units.push_back({name, rate, eraseSeconds.value_or(rate > 0 ? 0.040 : 0)});
        }
        if (eraseSeconds)
            std::printf("each sector erased in %.0f ms\n", *eraseSeconds * 1000);

        std::printf("%-26s %-9s %9s %7s %8s %8s %8s %8s %9s\n", "image", "unit", "bytes", "gzip-9",
                    "bound s", "plain s", "of bound", "deflate s", "of bound");
        for (const Subject& subject : subjects) {
            const double ratio = gzipRatio(dir, subject.image);
            const double bytes = double(subject.image.totalBytes());
            const FreshUnitWork work = freshUnitWork(subject.image, unitFlash(Target::Dsp1));
            for (const Unit& unit : units) {
                const double lineBound = bytes / (kLineBytesPerSecond * ratio);
                const double unitBound = (unit.rate > 0 ? double(work.bytes) / unit.rate : 0) +
                                         double(work.sectors) * unit.eraseSeconds;
                const double bound = std::max(lineBound, unitBound);
                LinkStats plainStats, stats;
                const double plain = flashJob(dir, subject.image, unit, false, plainStats);
                const double deflate = flashJob(dir, subject.image, unit, true, stats);
                std::printf("%-26s %-9s %9zu %7.2f %8.1f %8.1f %8.3f %9.1f %9.3f   (%zu line "
                            "bytes, %zu resends, %zu time-outs)%s\n",
                            subject.name.c_str(), unit.name.c_str(), subject.image.totalBytes(),
                            ratio, bound, plain, bound / plain, deflate, bound / deflate,
                            stats.bytesSent, stats.resends + plainStats.resends,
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
