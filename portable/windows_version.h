#pragma once
// Which Windows versions the wizard runs on, and the service-pack number read
// from the version record's service-pack text.

#include <cstddef>

// The number that starts at the first decimal digit of the text, scanning at
// most maxChars characters and stopping at a NUL; 0 when there is no digit.
// A run of digits too long for an int gives the largest int.
int ServicePackNumber(const char* text, std::size_t maxChars = 128);

bool IsSupportedWindows(unsigned major, unsigned minor, int servicePack);
