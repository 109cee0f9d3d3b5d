// Payload throughput of the link protocol against unitsim emulating a
// 115200 8N1 line, beside a naive baseline that pushes the S-record text
// through the same line as it stands. Host side: the PC end is the
// protocol client over the pseudo-terminal. Prints figures; asserts nothing.
#include "link/flash_job.h"
#include "link/image_file.h"
#include "link/posix_serial_port.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kLineBytesPerSecond = 115200.0 / 10.0;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// unitsim on its own pty in `dir`, stopped when the object goes.
class Simulator {
public:
    explicit Simulator(const std::string& dir) : port_(dir + "/port") {
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string flash = dir + "/flash";
            ::execl(QV_UNITSIM_PATH, QV_UNITSIM_PATH, "--link", port_.c_str(), "--flash-dir",
                    flash.c_str(), "--baud", "115200", "--max-time", "600", nullptr);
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

void protocolRun(const std::string& dir, const qvlink::Image& image) {
    Simulator sim(dir);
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
    std::printf("protocol: %zu bytes in %.2f s (greeting, erase, write, verify): "
                "%.0f B/s = %.3f of the line\n",
                image.totalBytes(), whole, bytes / whole, bytes / whole / kLineBytesPerSecond);
    std::printf("protocol, streaming only: %.0f B/s = %.3f of the line "
                "(%zu frames sent, %zu resent)\n",
                (bytes - double(firstDone)) / streaming,
                (bytes - double(firstDone)) / streaming / kLineBytesPerSecond,
                client.stats().framesSent, client.stats().resends);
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
        protocolRun(dir, image);
        std::fflush(stdout);
        baselineRun(dir, text, image.totalBytes());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "link_bench: %s\n", error.what());
        status = 1;
    }
    const std::string clean = "rm -rf '" + dir + "'";
    if (std::system(clean.c_str()) != 0)
        status = 1;
    return status;
}
