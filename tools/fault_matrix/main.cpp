// fault_matrix: whole transfers through the link client against unitsim on a
// faulty line, each checked against the unit's flash file. A transfer the PC
// (or the unit) calls good while the flash differs from the image is a
// silent corruption; after every failed transfer a clean retry must
// succeed. See docs/reliability.md.
#include "link/flash_job.h"
#include "link/image_file.h"
#include "link/loader_job.h"
#include "link/posix_serial_port.h"
#include "tools/unitsim/sim_runner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <zlib.h>

using namespace qvlink;

namespace {

struct Subject {
    Target target;
    const char* key;   // unitsim's name of the target
    const char* file;  // image file in the package
    const char* flash; // unitsim's flash file
};

const Subject kSubjects[] = {
    {Target::Dsp1, "dsp1", "firmware/AVRq71q72_DSP1_1.20.s24", "dsp1.bin"},
    {Target::Dsp2, "dsp2", "firmware/AVRq71q72_DSP2_1.20.s24", "dsp2.bin"},
    {Target::Mcu, "mcu", "firmware/AVRq71q72_MCU_1.20.s24", "mcu.bin"},
    {Target::Video, "video", "firmware/AVRq71q72_VID_1.20.hex", "video.bin"},
};

// One fault of the line or the unit: its simulator options for a transfer
// that puts `lineBytes` on the line.
struct Fault {
    const char* name;
    std::vector<std::string> (*options)(const Subject& subject, std::size_t lineBytes,
                                        std::uint64_t seed);
};

// About the bytes a transfer of `image` puts on the line: the unit inflates,
// so the data go compressed, in frames of up to 4 KiB of deflate bytes; the
// video image follows its flash driver (plain, up to 4 KiB).
std::size_t lineBytesOf(const Image& image, bool video) {
    std::vector<std::uint8_t> bytes;
    for (const Segment& segment : image.segments)
        bytes.insert(bytes.end(), segment.data.begin(), segment.data.end());
    uLongf deflated = compressBound(uLong(bytes.size()));
    std::vector<Bytef> out(deflated);
    if (compress2(out.data(), &deflated, bytes.data(), uLong(bytes.size()), 9) != Z_OK)
        deflated = uLongf(bytes.size());
    return (deflated + (video ? 4096 : 0)) * (4096 + 17) / 4096;
}

std::string pulledAt(std::size_t lineBytes, int percent) {
    return std::to_string(lineBytes * std::size_t(percent) / 100);
}

const Fault kFaults[] = {
    {"bit flips 1e-5",
     [](const Subject&, std::size_t, std::uint64_t) -> std::vector<std::string> {
         return {"--flip-rate", "0.00001"};
     }},
    {"bit flips 1e-4",
     [](const Subject&, std::size_t, std::uint64_t) -> std::vector<std::string> {
         return {"--flip-rate", "0.0001"};
     }},
    {"bit flips 1e-3",
     [](const Subject&, std::size_t, std::uint64_t) -> std::vector<std::string> {
         return {"--flip-rate", "0.001"};
     }},
    {"byte drops 1e-4",
     [](const Subject&, std::size_t, std::uint64_t) -> std::vector<std::string> {
         return {"--drop-rate", "0.0001"};
     }},
    {"stall of 2.5 s",
     [](const Subject&, std::size_t lineBytes, std::uint64_t seed) -> std::vector<std::string> {
         return {"--stall-after", pulledAt(lineBytes, 10 + int(seed % 80)), "--stall-ms", "2500"};
     }},
    {"cable pulled at 10 %",
     [](const Subject&, std::size_t lineBytes, std::uint64_t) -> std::vector<std::string> {
         return {"--silent-after", pulledAt(lineBytes, 10)};
     }},
    {"cable pulled at 50 %",
     [](const Subject&, std::size_t lineBytes, std::uint64_t) -> std::vector<std::string> {
         return {"--silent-after", pulledAt(lineBytes, 50)};
     }},
    {"cable pulled at 90 %",
     [](const Subject&, std::size_t lineBytes, std::uint64_t) -> std::vector<std::string> {
         return {"--silent-after", pulledAt(lineBytes, 90)};
     }},
    {"target refused",
     [](const Subject& subject, std::size_t, std::uint64_t) -> std::vector<std::string> {
         return {"--refuse", subject.key};
     }},
    {"no unit",
     [](const Subject&, std::size_t, std::uint64_t) -> std::vector<std::string> {
         return {"--no-answer"};
     }},
};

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
    int perCell = 25;
    std::uint64_t seed = 1;
    // Transfers DSP and MCU images through this command instead (the loader
    // library under Wine); it prints "percent=100.0" on success.
    std::string transferCommand;
    // Transfers the video image through this command instead (the engine
    // under Wine); it prints "engine=ok" on success.
    std::string videoCommand;
    // Only the faults whose name contains one of these (all when empty).
    std::vector<std::string> faults;
    // Only these targets, by unitsim's name (all when empty).
    std::vector<std::string> targets;
};

Outcome transfer(const Subject& subject, const std::string& imagePath, const Image& image,
                 const Image& driver, const std::string& port, const Settings& settings) {
    if (subject.target == Target::Video) {
        if (!settings.videoCommand.empty())
            return runCommand(settings.videoCommand, port, imagePath, "engine=ok");
        return writeVideo(port, image, driver);
    }
    if (!settings.transferCommand.empty())
        return runCommand(settings.transferCommand, port, imagePath, "percent=100.0");
    ProgressMeter progress;
    const std::string text = runLoaderJob(
        port, imagePath,
        [](const std::string& name) { return std::make_unique<PosixSerialPort>(name); }, progress);
    return {progress.value() == 100.0f, text};
}

bool flashHolds(const std::string& flashPath, const Image& image) {
    std::ifstream in(flashPath, std::ios::binary);
    const std::vector<std::uint8_t> flash(std::istreambuf_iterator<char>(in), {});
    for (const Segment& segment : image.segments) {
        if (segment.end() > flash.size() ||
            !std::equal(segment.data.begin(), segment.data.end(), flash.begin() + segment.address))
            return false;
    }
    return true;
}

bool unitCallsComplete(const std::string& report, const char* key) {
    const std::size_t at = report.find(std::string("\"") + key + "\": {");
    if (at == std::string::npos)
        return false;
    const std::size_t end = report.find("]}", at);
    return report.substr(at, end - at).find("\"complete\": true") != std::string::npos;
}

struct Tally {
    int transfers = 0;
    int successes = 0;
    int reportedFailures = 0;
    int silentCorruptions = 0;
    int retries = 0;
    int retriesSucceeded = 0;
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

    std::printf("| fault | transfers | successes | reported failures | silent corruptions | "
                "retries that succeeded |\n|---|---|---|---|---|---|\n");
    Tally all;
    std::uint64_t seed = settings.seed;
    for (const Fault& fault : kFaults) {
        if (!settings.faults.empty() &&
            std::none_of(settings.faults.begin(), settings.faults.end(),
                         [&](const std::string& part) {
                             return std::string(fault.name).find(part) != std::string::npos;
                         }))
            continue;
        Tally tally;
        for (int round = 0; round < settings.perCell; ++round) {
            for (std::size_t s = 0; s < std::size(kSubjects); ++s) {
                const Subject& subject = kSubjects[s];
                if (!settings.targets.empty() &&
                    std::find(settings.targets.begin(), settings.targets.end(), subject.key) ==
                        settings.targets.end())
                    continue;
                const Image& image = images[s];
                const std::string imagePath = settings.package + "/" + subject.file;
                const std::string folder = settings.work + "/" + subject.key;
                std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str());
                std::vector<std::string> options = fault.options(subject, lineBytes[s], ++seed);
                options.insert(options.end(), {"--baud", "0", "--seed", std::to_string(seed)});

                Outcome outcome;
                std::string report;
                {
                    SimRunner sim(settings.unitsim, folder, options);
                    outcome = transfer(subject, imagePath, image, driver, sim.port(), settings);
                    sim.stop();
                    report = sim.report();
                }
                const bool holds = flashHolds(folder + "/flash/" + subject.flash, image);
                ++tally.transfers;
                if (outcome.reportedGood)
                    ++tally.successes;
                else
                    ++tally.reportedFailures;
                if ((outcome.reportedGood || unitCallsComplete(report, subject.key)) && !holds) {
                    ++tally.silentCorruptions;
                    std::fprintf(stderr, "SILENT CORRUPTION: %s, %s, seed %llu: %s\n", fault.name,
                                 subject.key, (unsigned long long)seed, outcome.text.c_str());
                }
                if (outcome.reportedGood)
                    continue;

                ++tally.retries;
                SimRunner clean(settings.unitsim, folder,
                                {"--baud", "0", "--seed", std::to_string(seed)});
                const Outcome retry =
                    transfer(subject, imagePath, image, driver, clean.port(), settings);
                clean.stop();
                if (retry.reportedGood && flashHolds(folder + "/flash/" + subject.flash, image))
                    ++tally.retriesSucceeded;
                else
                    std::fprintf(stderr, "RETRY FAILED: %s, %s, seed %llu: %s\n", fault.name,
                                 subject.key, (unsigned long long)seed, retry.text.c_str());
            }
        }
        std::printf("| %s | %d | %d | %d | %d | %d of %d |\n", fault.name, tally.transfers,
                    tally.successes, tally.reportedFailures, tally.silentCorruptions,
                    tally.retriesSucceeded, tally.retries);
        std::fflush(stdout);
        all.transfers += tally.transfers;
        all.successes += tally.successes;
        all.reportedFailures += tally.reportedFailures;
        all.silentCorruptions += tally.silentCorruptions;
        all.retries += tally.retries;
        all.retriesSucceeded += tally.retriesSucceeded;
    }
    std::printf("| **all** | %d | %d | %d | %d | %d of %d |\n", all.transfers, all.successes,
                all.reportedFailures, all.silentCorruptions, all.retriesSucceeded, all.retries);
    return all.silentCorruptions == 0 && all.retriesSucceeded == all.retries ? 0 : 1;
}
