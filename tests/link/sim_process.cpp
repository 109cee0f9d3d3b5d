#include "tests/link/sim_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

bool waitForExit(pid_t pid, int timeoutMs, int& status) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

SimProcess::SimProcess(const std::vector<std::string>& options) {
    std::string pattern = testing::TempDir() + "unitsim-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    port_ = dir_ + "/port";
    std::vector<std::string> args = {QV_UNITSIM_PATH,       "--link",        port_,
                                     "--flash-dir",         dir_ + "/flash", "--report",
                                     dir_ + "/report.json", "--max-time",    "120"};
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
    for (int waited = 0; waited < 5000; waited += 10) {
        if (::access(port_.c_str(), F_OK) == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("unitsim did not publish its port");
}

bool SimProcess::stop() {
    if (pid_ <= 0)
        return true;
    ::kill(pid_, SIGTERM);
    int status = 0;
    bool clean = waitForExit(pid_, 5000, status);
    if (!clean) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    return clean && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

SimProcess::~SimProcess() {
    stop();
    const std::string command = "rm -rf '" + dir_ + "'";
    if (std::system(command.c_str()) != 0)
        ADD_FAILURE() << "cannot remove " << dir_;
}

std::string SimProcess::report() const {
    std::ifstream file(dir_ + "/report.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::uint8_t> SimProcess::flash(const std::string& file) const {
    std::ifstream in(dir_ + "/flash/" + file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string targetReport(const std::string& report, const std::string& key) {
    const std::size_t at = report.find("\"" + key + "\": {");
    if (at == std::string::npos)
        return "";
    return report.substr(at, report.find("]}", at) - at);
}
