// Any text either is refused with a ConnectionStringError that names the
// fault, or names COM1 to COM255 at 115200 baud and reads back the same from
// its canonical form.
#include "portable/connection_string.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ConnectionSettings settings;
    try {
        settings = ParseConnectionString(text);
    } catch (const ConnectionStringError& error) {
        const std::string message = error.what();
        if (message.rfind("Invalid connection string: ", 0) != 0 || message.size() > 200) {
            std::abort();
        }
        return 0;
    }
    if (settings.port < 1 || settings.port > 255 || settings.speed != 115200 ||
        settings.portName != "COM" + std::to_string(settings.port)) {
        std::abort();
    }
    const ConnectionSettings again =
        ParseConnectionString("PROTOCOL=SERIAL1;PORT=" + settings.portName + ";SPEED=115200");
    if (again.port != settings.port) {
        std::abort();
    }
    return 0;
}
