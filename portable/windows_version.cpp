#include "portable/windows_version.h"

#include <climits>

namespace {
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

int ServicePackNumber(const char* text, std::size_t maxChars) {
    std::size_t i = 0;
    while (i < maxChars && text[i] != '\0' && !IsDigit(text[i])) {
        ++i;
    }
    int number = 0;
    for (; i < maxChars && IsDigit(text[i]); ++i) {
        int digit = text[i] - '0';
        if (number > (INT_MAX - digit) / 10) {
            return INT_MAX;
        }
        number = number * 10 + digit;
    }
    return number;
}

bool IsSupportedWindows(unsigned major, unsigned minor, int servicePack) {
    // Windows 10 and 11 both report 10.0 to a program whose manifest names
    // Windows 10; a later major version is taken to be as capable.
    if (major >= 6) {
        return true;
    }
    if (major != 5) {
        return false;
    }
    switch (minor) {
    case 0:
        return servicePack >= 4;
    case 1:
        return servicePack >= 2;
    default:
        return true;
    }
}
