#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// One unitsim process on a pseudo-terminal of its own, in a work folder
// that the caller owns (the flash files stay there between runs).
class SimRunner {
public:
    SimRunner(const std::string& unitsim, const std::string& folder,
              const std::vector<std::string>& options);
    ~SimRunner();
    SimRunner(const SimRunner&) = delete;
    SimRunner& operator=(const SimRunner&) = delete;

    const std::string& port() const { return port_; }
    // Stops the simulator (SIGTERM) and waits for it to write its report.
    void stop();
    std::string report() const;

private:
    std::string folder_;
    std::string port_;
    pid_t pid_ = -1;
};
