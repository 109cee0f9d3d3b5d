#include "portable/serial_ports.h"

#include <cstdio>

namespace {
template <typename Number> std::string Format(const char* format, Number port) {
    char text[32];
    std::snprintf(text, sizeof text, format, port);
    return text;
}
} // namespace

bool IsComPortPresent(bool opened, uint32_t lastError) {
    if (opened) {
        return true;
    }
    switch (lastError) {
    case kErrorAccessDenied:
    case kErrorGenFailure:
    case kErrorSharingViolation:
    case kErrorSemTimeout:
        return true;
    default:
        return false;
    }
}

std::string ComPortDeviceName(unsigned port) {
    return Format("\\\\.\\COM%d", static_cast<int>(port));
}

std::string ComPortListEntry(unsigned port) {
    return Format("COM %d", static_cast<int>(port));
}

std::string ComPortStoredName(unsigned port) {
    return Format("COM%u", port);
}
