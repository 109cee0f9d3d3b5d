// Payload throughput of the link protocol against unitsim emulating a
// 115200 8N1 line, beside a naive baseline that pushes the S-record text
// through the same line as it stands; and how long a retry takes after a
// cable pulled at 90 %, and writing an image the unit already holds; and a
// write at 460800 baud whose PC is held up for a while, which goes on by
// itself. Host side: the PC end is the protocol client over the
// pseudo-terminal. Prints figures; asserts nothing.
#include "link/flash_job.h"
#include "image/image_file.h"
#include "serial/posix_serial_port.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kLineBytesPerSecond = 115200.0 / 10.0;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// unitsim on its own pty in `dir` with its flash there, stopped when the
// object goes.
class Simulator {
public:
    explicit Simulator(const std::string& dir, const std::vector<std::string>& options = {})
        : port_(dir + "/port") {
        std::vector<std::string> args = {QV_UNITSIM_PATH, "--link",     port_,    "--flash-dir",
                                         dir + "/flash",  "--baud",     "115200", "--rates",
                                         "none",          "--max-time", "600"};
        args.insert(args.end(), options.begin(), options.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            std::vector<char*> argv;
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        for (int i = 0; i < 500 && ::access(port_.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Simulator() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& port() const { return port_; }

private:
    std::string port_;
    pid_t pid_;
};

struct Run {
    double seconds;        // of the whole job
    std::size_t lineBytes; // the PC sent
};

// The whole erase and write, as for a unit that cannot tell its sector
// CRC-32s.
Run protocolRun(const std::string& dir, const qvlink::Image& image) {
    Simulator sim(dir, {"--without", "sector-crcs"});
    qvlink::PosixSerialPort port(sim.port());
    qvlink::LinkClient client(port);
    Clock::time_point firstAck{}, lastAck{};
    std::size_t firstDone = 0;
    const auto start = Clock::now();
    qvlink::runFlashJob(client, qvlink::Target::Dsp1, image, [&](std::size_t done, std::size_t) {
        if (done == 0)
            return;
        if (firstDone == 0) {
            firstDone = done;
            firstAck = Clock::now();
        }
        lastAck = Clock::now();
    });
    const double whole = since(start);
    const double streaming = std::chrono::duration<double>(lastAck - firstAck).count();
    const double bytes = double(image.totalBytes());
    std::printf("protocol, whole erase and write: %zu bytes in %.2f s "
                "(greeting, erase, write, verify): %.0f B/s = %.3f of the line\n",
                image.totalBytes(), whole, bytes / whole, bytes / whole / kLineBytesPerSecond);
    std::printf("protocol, streaming only: %.0f B/s = %.3f of the line "
                "(%zu frames sent, %zu resent)\n",
                (bytes - double(firstDone)) / streaming,
                (bytes - double(firstDone)) / streaming / kLineBytesPerSecond,
                client.stats().framesSent, client.stats().resends);
    return {whole, client.stats().bytesSent};
}

double timedJob(const std::string& dir, const qvlink::Image& image) {
    Simulator sim(dir);
    qvlink::PosixSerialPort port(sim.port());
    qvlink::LinkClient client(port);
    const auto start = Clock::now();
    qvlink::runFlashJob(client, qvlink::Target::Dsp1, image, qvlink::Progress());
    return since(start);
}

// A transfer to an erased unit cut short by a cable pulled at 90 % of the
// line bytes of the whole erase and write, then the retry on the same
// flash, then the same image once more; against the whole erase and write.
void resumeRun(const std::string& dir, const qvlink::Image& image, const Run& full) {
    if (::mkdir(dir.c_str(), 0755) != 0)
        throw std::runtime_error("cannot make " + dir);
    {
        Simulator sim(dir, {"--silent-after", std::to_string(full.lineBytes * 9 / 10)});
        qvlink::PosixSerialPort port(sim.port());
        qvlink::LinkClient client(port);
        try {
            qvlink::runFlashJob(client, qvlink::Target::Dsp1, image, qvlink::Progress());
            throw std::runtime_error("the transfer with the pulled cable succeeded");
        } catch (const qvlink::FlashChangedError&) {
        }
    }
    const double retry = timedJob(dir, image);
    std::printf("retry after a cable pulled at 90 %%: %.2f s = %.3f of the full transfer "
                "(goal: at most 0.2)\n",
                retry, retry / full.seconds);
    std::fflush(stdout);
    const double again = timedJob(dir, image);
    std::printf("the same image on a unit that holds it: %.2f s = %.3f of the full transfer\n",
                again, again / full.seconds);
}

// The write at 460800 baud with the PC held up for `seconds` at a third of
// the image (in its progress call, as a PC busy with other work or asleep
// is): the unit goes back to 115200 meanwhile, the job greets it again and
// goes on from its sectors.
void heldUpRun(const std::string& dir, const qvlink::Image& image, int seconds) {
    const std::string clean = "rm -rf '" + dir + "/flash'";
    if (std::system(clean.c_str()) != 0)
        throw std::runtime_error("cannot clear the flash");
    Simulator sim(dir, {"--rates", "230400,460800"});
    qvlink::PosixSerialPort port(sim.port());
    qvlink::LinkClient client(port);
    bool held = false;
    Clock::time_point wentOn{}, writeWentOn{};
    const auto start = Clock::now();
    const qvlink::FlashJobResult result = qvlink::runFlashJob(
        client, qvlink::Target::Dsp1, image,
        [&](std::size_t done, std::size_t total) {
            if (!held && done > total / 3) {
                held = true;
                std::this_thread::sleep_for(std::chrono::seconds(seconds));
                wentOn = Clock::now();
            }
        },
        [&](const std::string& note) {
            if (note.rfind("The line went quiet", 0) == 0)
                writeWentOn = Clock::now();
        });
    const double whole = since(start);
    const double after = since(wentOn);
    std::printf("PC held up %d s at 460800 baud: %s; the write went on %.1f s after the PC, "
                "the job ended %.1f s after it (%.1f s in all)\n",
                seconds, result.resumed ? "greeted again, resumed" : "not resumed",
                result.resumed ? std::chrono::duration<double>(writeWentOn - wentOn).count() : 0.0,
                after, whole);
}

void baselineRun(const std::string& dir, const std::string& text, std::size_t payload) {
    Simulator sim(dir);
    qvlink::PosixSerialPort port(sim.port());
    qvlink::LinkClient client(port);
    const auto start = Clock::now();
    // The text as it stands, then a ping: its answer comes once every byte
    // before it has crossed the line.
    port.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    for (;;) {
        try {
            client.ping();
            break;
        } catch (const qvlink::LinkError&) {
            if (since(start) > 600)
                throw;
        }
    }
    const double whole = since(start);
    std::printf("naive baseline (S-record text as it stands, %zu characters): %.2f s: "
                "%.0f B/s = %.3f of the line\n",
                text.size(), whole, double(payload) / whole,
                double(payload) / whole / kLineBytesPerSecond);
}

} // namespace

int main(int argc, char** argv) {
    std::string dir = "/tmp/link-bench-XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr)
        return 1;
    const std::string make = std::string("'") + QV_MKPACKAGE_PATH + "' --out '" + dir + "/pkg'";
    if (std::system(make.c_str()) != 0)
        return 1;
    const std::string imagePath =
        argc > 1 ? argv[1] : dir + "/pkg/firmware/AVRq71q72_DSP1_1.20.s24";
    int status = 0;
    try {
        const qvlink::Image image = qvlink::readImageFile(imagePath);
        std::ifstream in(imagePath, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        std::printf("image %s: %zu bytes in %zu segments; line 115200 8N1 = %.0f B/s\n",
                    qvlink::baseName(imagePath).c_str(), image.totalBytes(), image.segments.size(),
                    kLineBytesPerSecond);
        std::fflush(stdout);
        const Run full = protocolRun(dir, image);
        std::fflush(stdout);
        resumeRun(dir + "/resume", image, full);
        std::fflush(stdout);
        baselineRun(dir, text, image.totalBytes());
        std::fflush(stdout);
        for (const int seconds : {10, 30})
            heldUpRun(dir, image, seconds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "link_bench: %s\n", error.what());
        status = 1;
    }
    const std::string clean = "rm -rf '" + dir + "'";
    if (std::system(clean.c_str()) != 0)
        status = 1;
    return status;
}
