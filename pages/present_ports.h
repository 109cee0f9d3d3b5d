#pragma once
// The COM ports present now, found as the serial port page finds them: by
// opening each device from COM1 to COM255 and closing it at once. Used by
// that page and by the transfer pages when the chosen port has gone.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Numbers of the ports present now, ascending.
std::vector<uint32_t> FindPresentComPorts();
// Opens the port stored as `storedName` ("COM3") the way the search does and
// closes it at once: ERROR_SUCCESS when it opens, else why it did not.
DWORD ComPortOpenError(const std::string& storedName);
// Stores port n as the chosen port, number and name together.
void ChooseComPort(uint32_t n);
