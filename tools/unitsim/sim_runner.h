#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// One unitsim process, for tests and tools that drive it: on a
// pseudo-terminal of its own (FOLDER/port), with its flash files and report
// in a folder that the caller owns (the flash stays there between runs).
class SimRunner {
public:
    SimRunner(const std::string& unitsim, const std::string& folder,
              const std::vector<std::string>& options);
    ~SimRunner();
    SimRunner(const SimRunner&) = delete;
    SimRunner& operator=(const SimRunner&) = delete;

    const std::string& port() const { return port_; }
    pid_t pid() const { return pid_; }
    // Stops the simulator (SIGTERM) and waits for it to write its report;
    // true when it exited cleanly (again true once stopped).
    bool stop();
    std::string report() const;

private:
    std::string folder_;
    std::string port_;
    pid_t pid_ = -1;
};
