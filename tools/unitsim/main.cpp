// unitsim: a simulated receiver on a serial line, for transfers without a
// real unit. See docs/unitsim.md.
#include "tools/unitsim/line_model.h"
#include "tools/unitsim/options.h"
#include "tools/unitsim/report.h"
#include "tools/unitsim/serial_endpoint.h"
#include "tools/unitsim/unit.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) {
    g_stop = 1;
}

void installSignals() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

int serve(const SimOptions& options) {
    ::mkdir(options.flashDir.c_str(), 0755);
    FileWriter writer;
    Unit unit(options, writer);
    SerialEndpoint endpoint = options.linkPath.empty()
                                  ? SerialEndpoint::device(options.devicePath)
                                  : SerialEndpoint::pseudoTerminal(options.linkPath);
    LineModel line(options, [&endpoint] { return endpoint.peerRate(); });
    std::fprintf(stderr, "unitsim: serving %s\n", endpoint.peerPath().c_str());

    using Clock = LineModel::Clock;
    const Clock::time_point started = Clock::now();
    const auto reportEvery = std::chrono::milliseconds(200);
    Clock::time_point lastReport = started - reportEvery;
    bool reportDue = true;
    std::vector<std::uint8_t> arrived;
    std::vector<Unit::Answer> answers;
    // When the unit has done the flash work of every request so far.
    Clock::time_point workDone = started;
    // At a raised rate: when the unit last heard a sound frame or sent an
    // answer, and the rate its device is set to.
    Clock::time_point lastExchange = started;
    std::uint64_t framesHeard = 0;
    std::uint32_t deviceRate = qvlink::kBaseRate;
    // The requests heard before the rate was raised: one more confirms it.
    std::uint64_t requestsBeforeRaise = 0;

    while (!g_stop) {
        Clock::time_point now = Clock::now();
        if (options.maxSeconds > 0 &&
            now - started >= std::chrono::duration<double>(options.maxSeconds))
            break;
        const Clock::time_point wake = line.nextEvent(now + std::chrono::milliseconds(100));
        const int timeoutMs = int(std::clamp<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count(), 0, 100));
        // While the PC does not read, wait until the port takes bytes again.
        pollfd port{
            endpoint.fd(),
            short((line.acceptingInput() ? POLLIN : 0) | (line.writeBlocked() ? POLLOUT : 0)), 0};
        const int ready = ::poll(&port, 1, timeoutMs);
        if (ready < 0 && errno != EINTR)
            throw std::runtime_error("poll failed");
        now = Clock::now();
        if (ready > 0 && (port.revents & POLLIN)) {
            std::uint8_t buffer[4096];
            const ssize_t got = ::read(endpoint.fd(), buffer, sizeof buffer);
            if (got > 0)
                line.arrive(buffer, std::size_t(got), now);
        } else if (ready > 0 && (port.revents & (POLLHUP | POLLERR))) {
            // A device without a peer: do not spin.
            ::usleep(20000);
        }
        writer.check();
        arrived.clear();
        line.deliver(now, arrived);
        if (!arrived.empty()) {
            answers.clear();
            unit.receive(arrived.data(), arrived.size(), answers);
            for (const Unit::Answer& answer : answers) {
                workDone = std::max(workDone, now) + answer.work;
                lastExchange =
                    std::max(lastExchange, line.send(answer.bytes, workDone, answer.switchTo));
            }
        }
        line.flush(endpoint.fd(), now);
        if (unit.framesHeard() != framesHeard) {
            framesHeard = unit.framesHeard();
            lastExchange = std::max(lastExchange, now);
        }
        // A unit left at a raised rate by a PC that went away (or never
        // switched) goes back to the base rate, where every session begins.
        if (line.rate() == qvlink::kBaseRate)
            requestsBeforeRaise = unit.requestsHeard();
        const bool confirmed = unit.requestsHeard() != requestsBeforeRaise;
        const std::chrono::milliseconds idleLimit(confirmed ? qvlink::kRateIdleLimitMs
                                                            : qvlink::kRateProbationMs);
        if (line.rate() != qvlink::kBaseRate && line.quiet() && now >= workDone &&
            now - lastExchange >= idleLimit)
            line.revert();
        if (line.rate() != deviceRate && endpoint.setDeviceRate(line.rate()))
            deviceRate = line.rate();

        reportDue = unit.takeChanged() || reportDue;
        if (!options.reportPath.empty() && reportDue && now - lastReport >= reportEvery) {
            writeReport(writer, options.reportPath, options, unit, line, true);
            lastReport = now;
            reportDue = false;
        }
    }
    if (!options.reportPath.empty())
        writeReport(writer, options.reportPath, options, unit, line, false);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    SimOptions options;
    if (!parseOptions(argc, argv, options))
        return 2;
    installSignals();
    try {
        return serve(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "unitsim: %s\n", error.what());
        return 1;
    }
}
