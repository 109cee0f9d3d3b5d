/*
 * Runs the simulator as a child process: the constructor forks it and returns once its port can be
 * opened by path, and stop() ends it and reaps it. pid_ is positive just while there is a child to
 * reap.
 */
#include "tools/unitsim/sim_runner.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

SimRunner::SimRunner(const std::string& unitsim, const std::string& folder,
                     const std::vector<std::string>& options)
    : folder_(folder), port_(folder + "/port") {
    std::vector<std::string> args = {unitsim,
                                     "--link",
                                     port_,
                                     "--flash-dir",
                                     folder + "/flash",
                                     "--report",
                                     folder + "/report.json",
                                     "--max-time",
                                     "600"};
    args.insert(args.end(), options.begin(), options.end());
    ::unlink((folder + "/report.json").c_str());
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("cannot start unitsim");
    if (pid_ == 0) {
        // Its greeting on stderr would drown the table.
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 2);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        // execv needs the null at the end. It returns only on failure, and the parent then notices
        // when its wait for the port runs out.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Up to 1000 tries, 5 ms apart. access() follows the link, so success means the terminal
    // behind it exists too.
    for (int waited = 0; waited < 5000; waited += 5) {
        if (::access(port_.c_str(), F_OK) == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The destructor does not run for a constructor that throws, so the child is ended here.
    stop();
    throw std::runtime_error("unitsim did not publish its port");
}

SimRunner::~SimRunner() {
    stop();
}

bool SimRunner::stop() {
    // Also keeps kill() from getting -1, which would signal every process it may reach.
    if (pid_ <= 0)
        return true;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int waited = 0; waited < 5000; waited += 5) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return false;
}

// Gives an empty string while there is no file. The constructor removes an old report, so the text
// is not from an earlier run.
std::string SimRunner::report() const {
    std::ifstream file(folder_ + "/report.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
