#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace qvlink {

// A failure of the link to the unit: the port, the line or the unit's
// answers. The message is meant for the user.
class LinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A full-duplex byte stream to the unit (a serial port).
class ByteTransport {
public:
    virtual ~ByteTransport() = default;

    // Sends every byte or throws LinkError.
    virtual void write(const std::uint8_t* data, std::size_t size) = 0;
    // Waits at most `timeoutMs` for bytes and returns what arrived (0 when
    // nothing did). Throws LinkError when the port fails.
    virtual std::size_t read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) = 0;
    // Switches the line to `baud` once the bytes written so far have left;
    // false, with the rate unchanged, when the port or its adaptor cannot
    // take that rate. A transport that cannot switch stays at its rate.
    virtual bool setLineRate(std::uint32_t baud) {
        (void)baud;
        return false;
    }
};

} // namespace qvlink
