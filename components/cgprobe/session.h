#pragma once
// One engine's connection to the video processor: the serial port, the link
// client on it and what the unit and the caller have set up. The engine's
// options and interpreter objects share it.

#include "link/link_client.h"
#include "serial/win32_serial_port.h"

#include <cstdint>
#include <memory>
#include <string>

namespace cgprobe {

struct UnitSetup {
    std::uint32_t ramBase = 0;
    std::uint32_t ramSize = 0;
    std::uint32_t flashBank = 0;
    std::uint32_t operationTimeoutMs = 0;
    std::string driverName;
    std::uint32_t bytesWritten = 0;
};

class Session {
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // An erase of the whole flash still pending is carried out before the
    // port closes.
    ~Session();

    // Opens the port the connection string names and greets the video
    // processor. Throws EngineError.
    void Connect(const std::string& connection);
    // Carries out an erase of the whole flash still pending, ends the unit's
    // session and closes the port; the port is closed even when the unit
    // does not confirm. Nothing happens when not connected.
    void Disconnect();

    bool Connected() const { return m_client != nullptr; }
    const std::string& Connection() const { return m_connection; }
    // The link to the unit for an operation that may observe the flash: an
    // erase of the whole flash still pending is carried out first, so every
    // caller sees the erase it asked for. Throw EngineError
    // (CGP_E_NOT_CONNECTED) when not connected.
    qvlink::LinkClient& Client();
    const qvlink::UnitInfo& Unit();
    UnitSetup& Setup() { return m_setup; }
    const UnitSetup& Setup() const { return m_setup; }
    // The line rate the last write ran at.
    std::uint32_t WriteRate() const { return m_client ? m_client->writeRate() : qvlink::kBaseRate; }

    // An erase of the whole flash is kept pending until the next operation
    // that could observe the flash: the write carries it out by the sector
    // plan, anything else erases the whole flash first.
    void RequestEraseAll() { m_eraseAllPending = true; }
    // The write takes the pending erase over: it goes with the write,
    // whether the write succeeds or fails. True when one was pending.
    bool TakePendingEraseAll();

private:
    void Close();
    void CarryOutPendingErase();
    void RequireConnected() const;

    std::unique_ptr<qvlink::Win32SerialPort> m_port;
    std::unique_ptr<qvlink::LinkClient> m_client;
    qvlink::UnitInfo m_unit;
    UnitSetup m_setup;
    std::string m_connection;
    bool m_eraseAllPending = false;
};

} // namespace cgprobe
