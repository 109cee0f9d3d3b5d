#pragma once

#include <cstdint>
#include <string>

// The simulator's end of the serial line: the master of a pseudo-terminal
// whose peer is published as a symlink, or a real tty device.
class SerialEndpoint {
public:
    // Opens a pty pair and publishes the peer's path as `linkPath`.
    static SerialEndpoint pseudoTerminal(const std::string& linkPath);
    // Opens a tty device in raw 115200 8N1 mode.
    static SerialEndpoint device(const std::string& path);

    SerialEndpoint(SerialEndpoint&& other) noexcept;
    SerialEndpoint& operator=(SerialEndpoint&&) = delete;
    ~SerialEndpoint();

    int fd() const { return fd_; }
    // The line rate the PC set its end of a pseudo-terminal to; 0 on a real
    // device, where the line itself shows a mismatch.
    std::uint32_t peerRate() const;
    // Sets a real device to `baud` once what was written has left (nothing
    // on a pseudo-terminal, whose rate is the PC's to set); false when the
    // device cannot take it.
    bool setDeviceRate(std::uint32_t baud);
    const std::string& peerPath() const { return peerPath_; }

private:
    SerialEndpoint() = default;

    int fd_ = -1;
    int peerFd_ = -1; // keeps the pty alive while the other side reopens it
    std::string linkPath_;
    std::string peerPath_;
};
