#pragma once
// The DSP/MCU page with the real QV_MCULoader.dll against unitsim on
// pseudo-terminals mapped as COM ports, as run_case.sh sets it up: the ports
// (QV_TEST_PORTS), the folder under which each port's simulator keeps its
// flash (QV_TEST_WORK\COMn\flash) and the package folder (QV_TEST_PACKAGE)
// come in the environment.

#include "tests/cpu_page/cpu_page_test.h"

#include "image/image_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace cpu_page {
inline std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}
} // namespace cpu_page

class CpuPageTransfer : public CpuPageTest {
protected:
    void SetUp() override {
        CpuPageTest::SetUp();
        std::istringstream ports(cpu_page::Environment("QV_TEST_PORTS"));
        m_ports.assign(std::istream_iterator<std::string>(ports), {});
        m_work = cpu_page::Environment("QV_TEST_WORK");
        m_package = cpu_page::Environment("QV_TEST_PACKAGE");
        ASSERT_FALSE(m_ports.empty() || m_work.empty() || m_package.empty())
            << "run through run_case.sh";
        // The package holds the real library, as the program's folder does.
        UseProgramFolder(m_package);
        App().m_strComPort = m_ports[0];
        std::snprintf(App().m_szDsp1File, kPathBufferSize, "%s", Image("DSP1").c_str());
        std::snprintf(App().m_szDsp2File, kPathBufferSize, "%s", Image("DSP2").c_str());
        std::snprintf(App().m_szMcuFile, kPathBufferSize, "%s", Image("MCU").c_str());
    }

    std::string Image(const char* part) const {
        return m_package + "\\firmware\\AVRq71q72_" + part + "_1.20.s24";
    }

    // The unit's flash on the port holds exactly the image, erased elsewhere.
    void ExpectFlashHolds(const std::string& port, const std::string& imagePath,
                          const char* flashFile, std::size_t flashSize) {
        const qvlink::Image image = qvlink::readImageFile(imagePath);
        std::vector<std::uint8_t> expected(flashSize, 0xFF);
        for (const qvlink::Segment& segment : image.segments) {
            std::copy(segment.data.begin(), segment.data.end(), expected.begin() + segment.address);
        }
        std::ifstream in(m_work + "\\" + port + "\\flash\\" + flashFile, std::ios::binary);
        const std::vector<std::uint8_t> flash(std::istreambuf_iterator<char>(in), {});
        EXPECT_TRUE(flash == expected)
            << flashFile << " on " << port << " differs from " << imagePath;
    }

    std::vector<std::string> m_ports;
    std::string m_work;
    std::string m_package;
};
