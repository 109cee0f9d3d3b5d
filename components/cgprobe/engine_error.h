#pragma once
// A failure inside the engine: the HRESULT its method returns and the
// description a user can act on.

#include "components/cgprobe/error_codes.h"

#include <stdexcept>
#include <string>

namespace cgprobe {

class EngineError : public std::runtime_error {
public:
    EngineError(HRESULT code, const std::string& description)
        : std::runtime_error(description), m_code(code) {}
    HRESULT Code() const { return m_code; }

private:
    HRESULT m_code;
};

// The exception being handled as an EngineError: link, image and
// connection string failures get the engine's codes, anything else E_FAIL
// or E_OUTOFMEMORY. Call only inside a catch block.
EngineError CurrentFailure();

// "0x0001F000"
std::string Hex(unsigned long value);

} // namespace cgprobe
