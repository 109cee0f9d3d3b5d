/*
 * Opens and ends one link to the unit and decides when a requested erase of the whole flash really
 * runs. Connect creates the port, then the client on it, then reads the unit's data; the client
 * pointer alone tells whether the session is connected. The erase request is only a flag:
 * Client(), Disconnect and the destructor act on it before going further, while
 * TakePendingEraseAll hands it to its caller.
 */
#include "components/cgprobe/session.h"

#include "components/cgprobe/engine_error.h"
#include "components/cgprobe/notes.h"
#include "portable/connection_string.h"

namespace cgprobe {

Session::~Session() {
    if (!Connected()) {
        return;
    }
    try {
        CarryOutPendingErase();
    } catch (...) {
        // Nobody is left to tell: the port closes all the same.
    }
}

void Session::Connect(const std::string& connection) {
    if (Connected()) {
        throw EngineError(E_UNEXPECTED,
                          "Already connected (" + m_connection + "): disconnect first.");
    }
    const ConnectionSettings settings = ParseConnectionString(connection);
    try {
        m_port = std::make_unique<qvlink::Win32SerialPort>(settings.portName);
    } catch (const qvlink::LinkError& error) {
        throw EngineError(CGP_E_PORT, error.what());
    }
    m_client = std::make_unique<qvlink::LinkClient>(*m_port);
    try {
        m_unit = m_client->hello(qvlink::Target::Video);
    } catch (const qvlink::LinkError& error) {
        // The client already exists here, so without Close the session would count as connected
        // although the greeting failed.
        Close();
        throw EngineError(CGP_E_NO_UNIT,
                          std::string(error.what()) + " (" + settings.portName + ")");
    }
    // Close leaves m_setup as it was, so the last connection's values are dropped here, before
    // they can reach the new unit.
    m_setup = UnitSetup();
    m_eraseAllPending = false;
    m_connection = connection;
    Note(qvlink::unitNote(m_unit));
}

void Session::Disconnect() {
    if (!Connected()) {
        return;
    }
    try {
        CarryOutPendingErase();
    } catch (const qvlink::LinkError& error) {
        Close();
        throw EngineError(CGP_E_LINK, std::string("The unit did not erase its flash before the "
                                                  "end of the session; the port is closed. ") +
                                          error.what());
    }
    try {
        m_client->finish();
    } catch (const qvlink::LinkError& error) {
        Close();
        throw EngineError(CGP_E_LINK, std::string("The unit did not confirm the end of the "
                                                  "session; the port is closed. ") +
                                          error.what());
    }
    Close();
}

void Session::Close() {
    // The client was built on *m_port, so it goes before the port.
    m_client.reset();
    m_port.reset();
    m_connection.clear();
    m_eraseAllPending = false;
}

void Session::CarryOutPendingErase() {
    if (m_eraseAllPending) {
        m_client->erase(m_unit.flashBase, m_unit.flashSize);
        // Cleared only once the erase has returned: if it throws, the request stays pending for
        // the next Client().
        m_eraseAllPending = false;
    }
}

void Session::RequireConnected() const {
    if (!Connected()) {
        throw EngineError(CGP_E_NOT_CONNECTED,
                          "Not connected to the unit: call Connect of the options first.");
    }
}

qvlink::LinkClient& Session::Client() {
    RequireConnected();
    CarryOutPendingErase();
    return *m_client;
}

// Has to come before Client(), which would run the erase itself and leave false to return here.
bool Session::TakePendingEraseAll() {
    RequireConnected();
    const bool pending = m_eraseAllPending;
    m_eraseAllPending = false;
    return pending;
}

const qvlink::UnitInfo& Session::Unit() {
    RequireConnected();
    return m_unit;
}

} // namespace cgprobe
