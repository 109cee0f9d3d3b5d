#pragma once

#include "tools/unitsim/sim_runner.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Runs unitsim on a pseudo-terminal of its own for one test, in a
// temporary folder that is removed afterwards. Its flash programs and erases
// in no time unless the options set --program-rate or --erase-ms.
class SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& options);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    const std::string& port() const { return runner_->port(); }
    pid_t pid() const { return runner_->pid(); }
    // Stops the simulator (SIGTERM) and waits for it; true when it exited cleanly.
    bool stop() { return runner_->stop(); }
    // Stops the simulator and starts a fresh one with these options on the
    // same flash files (a unit reset or replugged).
    void restart(const std::vector<std::string>& options);
    // The JSON report as the simulator last wrote it.
    std::string report() const { return runner_->report(); }
    std::vector<std::uint8_t> flash(const std::string& file) const;
    // Where the simulator keeps its flash files.
    std::string flashDir() const { return dir_ + "/flash"; }

private:
    std::string dir_;
    std::unique_ptr<SimRunner> runner_;
};

// The object of `key` inside the report's "targets", or "" when absent.
std::string targetReport(const std::string& report, const std::string& key);
