/*
 * Gives each test a simulator process of its own in a fresh temporary folder. The constructor
 * makes the folder and leaves the launch to restart(), which keeps the folder, so the flash files
 * outlive the process. The destructor lets go of the process before it deletes the folder under
 * it.
 */
#include "tests/link/sim_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

SimProcess::SimProcess(const std::vector<std::string>& options) {
    std::string pattern = testing::TempDir() + "unitsim-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    restart(options);
}

void SimProcess::restart(const std::vector<std::string>& options) {
    runner_.reset();
    // An instant unit unless the options give a flash timing of their own.
    std::vector<std::string> limited = {"--max-time", "120", "--instant"};
    limited.insert(limited.end(), options.begin(), options.end());
    runner_ = std::make_unique<SimRunner>(QV_UNITSIM_PATH, dir_, limited);
}

SimProcess::~SimProcess() {
    runner_.reset();
    const std::string command = "rm -rf '" + dir_ + "'";
    if (std::system(command.c_str()) != 0)
        ADD_FAILURE() << "cannot remove " << dir_;
}

std::vector<std::uint8_t> SimProcess::flash(const std::string& file) const {
    std::ifstream in(dir_ + "/flash/" + file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string targetReport(const std::string& report, const std::string& key) {
    const std::size_t at = report.find("\"" + key + "\": {");
    if (at == std::string::npos)
        return "";
    // Ends just before the first "]}" after the key, so those two characters are not in the
    // result. Without one, the count still exceeds what is left and substr returns the rest.
    return report.substr(at, report.find("]}", at) - at);
}
