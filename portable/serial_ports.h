#pragma once
// Serial port numbering: which numbers are probed, how a port is named when
// it is opened, listed and stored, and which outcomes of an open mean that
// the port exists.

#include <cstdint>
#include <string>

constexpr unsigned kFirstComPort = 1;
constexpr unsigned kLastComPort = 255;

// Error codes of a failed open that still prove the port is there.
constexpr uint32_t kErrorAccessDenied = 5; // held by another program
constexpr uint32_t kErrorGenFailure = 31;  // the device failed to answer
constexpr uint32_t kErrorSharingViolation = 32;
constexpr uint32_t kErrorSemTimeout = 121;

// Whether an open of a port's device shows the port exists: it opened, or
// it failed in a way only an existing device fails.
bool IsComPortPresent(bool opened, uint32_t lastError);

// \\.\COM7: the device name opened when probing.
std::string ComPortDeviceName(unsigned port);
// COM 7: the port's entry in the list the user picks from.
std::string ComPortListEntry(unsigned port);
// COM7: the port as stored for the transfers.
std::string ComPortStoredName(unsigned port);
