#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// Runs unitsim on a pseudo-terminal of its own for one test, in a
// temporary folder that is removed afterwards.
class SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& options);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    const std::string& port() const { return port_; }
    pid_t pid() const { return pid_; }
    // Stops the simulator (SIGTERM) and waits for it; true when it exited cleanly.
    bool stop();
    // The JSON report as the simulator last wrote it.
    std::string report() const;
    std::vector<std::uint8_t> flash(const std::string& file) const;

private:
    std::string dir_;
    std::string port_;
    pid_t pid_ = -1;
};

// The object of `key` inside the report's "targets", or "" when absent.
std::string targetReport(const std::string& report, const std::string& key);
