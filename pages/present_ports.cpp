/*
 * Probes serial ports by opening their devices and records the chosen one in the shared upgrade
 * state. The search and the check of a single port share OpenError, so both judge a port alike.
 */
#include "pages/present_ports.h"

#include "app/qv_upgrader_app.h"
#include "app/upgrade_log.h"
#include "framework/scoped.h"
#include "portable/serial_ports.h"

namespace {
// Share mode 0 asks for exclusive use, so a port held by another program fails to open although it
// exists. The caller therefore gets the error code and not just a yes or no.
DWORD OpenError(const std::string& device) {
    ScopedFile port(::CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    return port.IsValid() ? ERROR_SUCCESS : ::GetLastError();
}
} // namespace

std::vector<uint32_t> FindPresentComPorts() {
    std::vector<uint32_t> ports;
    ports.reserve(256);
    for (unsigned n = kFirstComPort; n <= kLastComPort; ++n) {
        const DWORD error = OpenError(ComPortDeviceName(n));
        if (IsComPortPresent(error == ERROR_SUCCESS, error)) {
            ports.push_back(n);
        }
    }
    return ports;
}

DWORD ComPortOpenError(const std::string& storedName) {
    // The device prefix is needed for COM10 and above, which Windows does not open by bare name.
    return OpenError("\\\\.\\" + storedName);
}

void ChooseComPort(uint32_t n) {
    CQV_UpgraderApp* app = TheApp();
    app->m_strComPort = ComPortStoredName(n);
    WriteUpgradeLog("Port chosen: " + app->m_strComPort);
    app->m_nComPort = static_cast<int32_t>(n);
}
