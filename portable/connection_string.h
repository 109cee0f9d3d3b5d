#pragma once
// The video engine's connection string, such as
// "PROTOCOL=SERIAL1;PORT=COM3;SPEED=115200": KEY=value items separated by
// semicolons. Keys and the protocol and port names are case-insensitive;
// spaces around keys and values are ignored; a final semicolon is allowed.

#include <stdexcept>
#include <string>

// A connection string the engine cannot use. The message is meant for the
// user and names the fault.
class ConnectionStringError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ConnectionSettings {
    unsigned port = 0;    // COM port number, 1 to 255
    unsigned speed = 0;   // baud
    std::string portName; // "COM3"
};

constexpr unsigned kConnectionSpeed = 115200;

// PROTOCOL must be SERIAL1, PORT a COM port from COM1 to COM255; SPEED, when
// given, must be 115200, the only rate the unit's loader speaks. Every key
// appears at most once and no other key is allowed. Throws
// ConnectionStringError otherwise.
ConnectionSettings ParseConnectionString(const std::string& text);
