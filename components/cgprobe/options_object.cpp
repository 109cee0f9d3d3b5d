/*
 * Opens, closes and describes the connection of the Session shared with the engine, which is the
 * one its interpreters then work over.
 */
#include "components/cgprobe/objects.h"

namespace cgprobe {

OptionsObject::OptionsObject(std::shared_ptr<Session> session)
    : DualObject(IID_IGProbeOptions, "CGProbe.GProbeEngine"), m_session(std::move(session)) {}

HRESULT OptionsObject::Connect(BSTR connection) {
    return Call([&] { m_session->Connect(AnsiFromBstr(connection)); });
}

HRESULT OptionsObject::Disconnect() {
    return Call([&] { m_session->Disconnect(); });
}

HRESULT OptionsObject::IsConnected(VARIANT_BOOL* connected) {
    // VARIANT_TRUE is -1, not 1, so the bool is translated and not just cast.
    return Call([&] { Store(m_session->Connected() ? VARIANT_TRUE : VARIANT_FALSE, connected); });
}

HRESULT OptionsObject::GetConnectionString(BSTR* connection) {
    return Call([&] {
        Store(nullptr, connection);
        *connection = BstrFromAnsi(m_session->Connection());
    });
}

} // namespace cgprobe
