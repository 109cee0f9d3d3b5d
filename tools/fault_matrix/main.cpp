// fault_matrix: whole transfers through the link client against unitsim on a
// faulty line, each checked against the unit's flash file. A transfer the PC
// (or the unit) calls good while the flash differs from the image is a
// silent corruption; after every failed transfer a clean retry on the same
// unit must succeed. See docs/reliability.md.
#include "link/flash_job.h"
#include "image/image_file.h"
#include "link/loader_job.h"
#include "serial/posix_serial_port.h"
#include "tools/fault_matrix/cells.h"
#include "tools/fault_matrix/flash_check.h"
#include "tools/fault_matrix/shifted_package.h"
#include "tools/unitsim/sim_runner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace qvlink;
using namespace faultmatrix;

namespace {

struct Outcome {
    bool reportedGood = false;
    std::string text;
};

// The video sequence as the engine drives it: settings, flash driver,
// then the flash job's erase, write, verify and finish.
Outcome writeVideo(const std::string& port, const Image& image, const Image& driver) {
    try {
        PosixSerialPort transport(port);
        LinkClient client(transport);
        const UnitInfo unit = client.hello(Target::Video);
        client.setParam(Param::RamWindowBase, 0x3000);
        client.setParam(Param::RamWindowSize, 0x1000);
        client.setParam(Param::FlashBank, 0);
        client.setParam(Param::OperationTimeoutMs, 90000);
        client.writeRam(driver.segments);
        client.run(driver.startAddress.value_or(0));
        if (!fitsFlash(image, {unit.flashBase, unit.flashSize, unit.sectorSize}))
            return {false, "the image does not fit"};
        programImage(client, unit, image, Progress());
        return {true, "video written and verified"};
    } catch (const std::exception& error) {
        return {false, error.what()};
    }
}

// Runs `command PORT IMAGE`, which prints `success` when the transfer was
// reported good, and the library's text.
Outcome runCommand(const std::string& command, const std::string& port,
                   const std::string& imagePath, const std::string& success) {
    const std::string line = command + " '" + port + "' '" + imagePath + "' 2>&1";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr)
        return {false, "cannot run " + command};
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    ::pclose(pipe);
    return {output.find(success) != std::string::npos, output};
}

struct Settings {
    std::string unitsim;
    std::string package;
    std::string work = "/tmp/fault-matrix";
    int perCell = 14;
    std::uint64_t seed = 1;
    // Transfers DSP and MCU images through this command instead (the loader
    // library under Wine); it prints "percent=100.0" on success.
    std::string transferCommand;
    // Transfers the video image through this command instead (the engine
    // under Wine); it prints "engine=ok" on success.
    std::string videoCommand;
    // Only the cells whose fault or unit contains one of these (all when empty).
    std::vector<std::string> faults;
    // Only these targets, by unitsim's name (all when empty).
    std::vector<std::string> targets;
};

// One sample image as a unit with a given flash base sees it.
struct Placed {
    std::string path;
    Image image;
};

Outcome transfer(const Subject& subject, const Placed& placed, const Image& driver,
                 const std::string& port, const Settings& settings) {
    if (subject.target == Target::Video) {
        if (!settings.videoCommand.empty())
            return runCommand(settings.videoCommand, port, placed.path, "engine=ok");
        return writeVideo(port, placed.image, driver);
    }
    if (!settings.transferCommand.empty())
        return runCommand(settings.transferCommand, port, placed.path, "percent=100.0");
    ProgressMeter progress;
    const std::string text = runLoaderJob(
        port, placed.path,
        [](const std::string& name) { return std::make_unique<PosixSerialPort>(name); }, progress);
    return {progress.value() == 100.0f, text};
}

struct Tally {
    int transfers = 0;
    int successes = 0;
    int reportedFailures = 0;
    int silentCorruptions = 0;
    int retries = 0;
    int retriesSucceeded = 0;
    // Transfers that got through although a frame chosen for damage was
    // never hit: the cell did not test what it names.
    int missedDamages = 0;

    void add(const Tally& other) {
        transfers += other.transfers;
        successes += other.successes;
        reportedFailures += other.reportedFailures;
        silentCorruptions += other.silentCorruptions;
        retries += other.retries;
        retriesSucceeded += other.retriesSucceeded;
        missedDamages += other.missedDamages;
    }
};

bool parse(int argc, char** argv, Settings& settings) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--unitsim")
            settings.unitsim = value;
        else if (name == "--package")
            settings.package = value;
        else if (name == "--work")
            settings.work = value;
        else if (name == "--per-cell")
            settings.perCell = std::atoi(value.c_str());
        else if (name == "--fault")
            settings.faults.push_back(value);
        else if (name == "--transfer-command")
            settings.transferCommand = value;
        else if (name == "--video-command")
            settings.videoCommand = value;
        else if (name == "--target")
            settings.targets.push_back(value);
        else if (name == "--seed")
            settings.seed = std::strtoull(value.c_str(), nullptr, 10);
        else
            return false;
    }
    return argc % 2 == 1 && !settings.unitsim.empty() && !settings.package.empty() &&
           settings.perCell > 0;
}

bool selected(const Cell& cell, const Settings& settings) {
    const std::string name = std::string(cell.fault) + ", " + cell.unit->name;
    return settings.faults.empty() || std::any_of(settings.faults.begin(), settings.faults.end(),
                                                  [&](const std::string& part) {
                                                      return name.find(part) != std::string::npos;
                                                  });
}

// The subjects a cell's transfers go to, in order: every target in each of
// `perCell` rounds; on a slow unit a fifth of that (at least one), the
// targets in turn, the smallest image (the MCU's) first.
std::vector<std::size_t> subjectsOf(const Cell& cell, const Settings& settings) {
    static const std::size_t kSmallestFirst[] = {2, 0, 1, 3};
    std::vector<std::size_t> order;
    const std::size_t targets = std::size(kSubjects);
    const std::size_t count = cell.unit->slow
                                  ? std::max<std::size_t>(1, targets * settings.perCell / 5)
                                  : targets * settings.perCell;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t s = cell.unit->slow ? kSmallestFirst[i % targets] : i % targets;
        if (settings.targets.empty() || std::find(settings.targets.begin(), settings.targets.end(),
                                                  kSubjects[s].key) != settings.targets.end())
            order.push_back(s);
    }
    return order;
}

std::vector<std::string> withLine(std::vector<std::string> options, std::uint64_t seed) {
    options.insert(options.end(), {"--baud", "0", "--seed", std::to_string(seed)});
    return options;
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!parse(argc, argv, settings)) {
        std::fprintf(stderr, "usage: fault_matrix --unitsim PATH --package DIR [--per-cell N] "
                             "[--seed N] [--work DIR] [--fault NAME]... [--target KEY]...\n"
                             "       [--transfer-command CMD] [--video-command CMD]\n");
        return 2;
    }
    const Image driver = readImageFile(settings.package + "/isp_16_ext.hex");
    std::vector<Image> images;
    std::vector<std::size_t> lineBytes;
    for (const Subject& subject : kSubjects) {
        images.push_back(readImageFile(settings.package + "/" + subject.file));
        lineBytes.push_back(lineBytesOf(images.back(), subject.target == Target::Video));
    }
    // The images for each flash base in use, moved there when it is not 0.
    std::map<std::uint32_t, std::vector<Placed>> placed;
    for (const Cell& cell : kCells) {
        const std::uint32_t base = cell.unit->flashBase;
        if (placed.count(base))
            continue;
        char folder[32];
        std::snprintf(folder, sizeof folder, "/images-0x%X", unsigned(base));
        for (std::size_t s = 0; s < std::size(kSubjects); ++s) {
            const std::string file = kSubjects[s].file;
            if (base == 0)
                placed[base].push_back({settings.package + "/" + file, images[s]});
            else
                placed[base].push_back(
                    {settings.work + folder + "/" + file,
                     writeShiftedImage(images[s], base, file, settings.work + folder)});
        }
    }

    std::printf("| fault | unit | transfers | successes | reported failures | silent corruptions | "
                "retries that succeeded |\n|---|---|---|---|---|---|---|\n");
    Tally all;
    std::uint64_t seed = settings.seed;
    for (const Cell& cell : kCells) {
        if (!selected(cell, settings))
            continue;
        Tally tally;
        for (const std::size_t s : subjectsOf(cell, settings)) {
            const Subject& subject = kSubjects[s];
            const Placed& image = placed[cell.unit->flashBase][s];
            const std::string folder = settings.work + "/" + subject.key;
            const std::string flashFile = folder + "/flash/" + subject.flash;
            std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str());
            std::vector<std::string> options = cell.unit->options;
            const std::vector<std::string> faults = cell.options(subject, lineBytes[s], ++seed);
            options.insert(options.end(), faults.begin(), faults.end());

            Outcome outcome;
            std::string report;
            {
                SimRunner sim(settings.unitsim, folder, withLine(options, seed));
                outcome = transfer(subject, image, driver, sim.port(), settings);
                sim.stop();
                report = sim.report();
            }
            const bool holds = flashHolds(flashFile, cell.unit->flashBase, image.image);
            ++tally.transfers;
            if (outcome.reportedGood)
                ++tally.successes;
            else
                ++tally.reportedFailures;
            if ((outcome.reportedGood || unitCallsComplete(report, subject.key)) && !holds) {
                ++tally.silentCorruptions;
                std::fprintf(stderr, "SILENT CORRUPTION: %s, %s, %s, seed %llu: %s\n", cell.fault,
                             cell.unit->name, subject.key, (unsigned long long)seed,
                             outcome.text.c_str());
            }
            if (outcome.reportedGood && framesDamaged(report) != chosenDamages(faults)) {
                ++tally.missedDamages;
                std::fprintf(stderr, "CHOSEN FRAME NOT HIT: %s, %s, %s, seed %llu: %ld of %d\n",
                             cell.fault, cell.unit->name, subject.key, (unsigned long long)seed,
                             framesDamaged(report), chosenDamages(faults));
            }
            if (outcome.reportedGood)
                continue;

            ++tally.retries;
            SimRunner clean(settings.unitsim, folder, withLine(cell.unit->options, seed));
            const Outcome retry = transfer(subject, image, driver, clean.port(), settings);
            clean.stop();
            if (retry.reportedGood && flashHolds(flashFile, cell.unit->flashBase, image.image))
                ++tally.retriesSucceeded;
            else
                std::fprintf(stderr, "RETRY FAILED: %s, %s, %s, seed %llu: %s\n", cell.fault,
                             cell.unit->name, subject.key, (unsigned long long)seed,
                             retry.text.c_str());
        }
        if (tally.transfers == 0)
            continue;
        std::printf("| %s | %s | %d | %d | %d | %d | %d of %d |\n", cell.fault, cell.unit->name,
                    tally.transfers, tally.successes, tally.reportedFailures,
                    tally.silentCorruptions, tally.retriesSucceeded, tally.retries);
        std::fflush(stdout);
        all.add(tally);
    }
    std::printf("| **all** | | %d | %d | %d | %d | %d of %d |\n", all.transfers, all.successes,
                all.reportedFailures, all.silentCorruptions, all.retriesSucceeded, all.retries);
    return all.silentCorruptions == 0 && all.retriesSucceeded == all.retries &&
                   all.missedDamages == 0
               ? 0
               : 1;
}
