#include "components/cgprobe/session.h"

#include "components/cgprobe/engine_error.h"
#include "components/cgprobe/notes.h"
#include "portable/connection_string.h"

namespace cgprobe {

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
        Close();
        throw EngineError(CGP_E_NO_UNIT,
                          std::string(error.what()) + " (" + settings.portName + ")");
    }
    m_setup = UnitSetup();
    m_connection = connection;
    Note(qvlink::unitNote(m_unit));
}

void Session::Disconnect() {
    if (!Connected()) {
        return;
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
    m_client.reset();
    m_port.reset();
    m_connection.clear();
}

qvlink::LinkClient& Session::Client() {
    if (!Connected()) {
        throw EngineError(CGP_E_NOT_CONNECTED,
                          "Not connected to the unit: call Connect of the options first.");
    }
    return *m_client;
}

const qvlink::UnitInfo& Session::Unit() {
    Client();
    return m_unit;
}

} // namespace cgprobe
