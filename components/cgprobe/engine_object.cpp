/*
 * Creates one Session per engine and hands out interpreter and options objects that share it, each
 * a new object whose single reference the caller must release.
 */
#include "components/cgprobe/objects.h"

namespace cgprobe {

EngineObject::EngineObject()
    : DualObject(IID_IGProbeEngine, "CGProbe.GProbeEngine"),
      m_session(std::make_shared<Session>()) {}

HRESULT EngineObject::GetInterpreter(IGProbeInterpreter** interpreter) {
    return Call([&] {
        Store(nullptr, interpreter);
        *interpreter = new InterpreterObject(m_session);
    });
}

HRESULT EngineObject::GetOptions(IGProbeOptions** options) {
    return Call([&] {
        Store(nullptr, options);
        *options = new OptionsObject(m_session);
    });
}

HRESULT EngineObject::GetVersion(BSTR* version) {
    return Call([&] {
        Store(nullptr, version);
        *version = BstrFromAnsi("5.7.0.1");
    });
}

} // namespace cgprobe
