#pragma once

#include "serial/transport.h"

#include <string>

namespace qvlink {

// A tty (real port or pseudo-terminal) in raw 8N1 mode, opened at 115200.
class PosixSerialPort : public ByteTransport {
public:
    explicit PosixSerialPort(const std::string& path);
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    void write(const std::uint8_t* data, std::size_t size) override;
    std::size_t read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) override;
    bool setLineRate(std::uint32_t baud) override;

private:
    int fd_ = -1;
    std::string path_;
};

} // namespace qvlink
