#pragma once
// The engine's own failure codes. Every failure also sets COM error
// information whose description tells the user what went wrong.

#include <windows.h>

// The connection string is malformed or names an unknown protocol.
constexpr HRESULT CGP_E_CONNECTION_STRING = static_cast<HRESULT>(0x80040A01L);
// The serial port could not be opened or set up.
constexpr HRESULT CGP_E_PORT = static_cast<HRESULT>(0x80040A02L);
// No unit answered the greeting, or it refused the video processor.
constexpr HRESULT CGP_E_NO_UNIT = static_cast<HRESULT>(0x80040A03L);
// An operation on the unit was called without an open connection.
constexpr HRESULT CGP_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040A04L);
// The line or the unit failed during an operation.
constexpr HRESULT CGP_E_LINK = static_cast<HRESULT>(0x80040A05L);
// A file could not be read or is not a sound image.
constexpr HRESULT CGP_E_FILE = static_cast<HRESULT>(0x80040A06L);
// A buffer holds no data, or lacks what the call needs.
constexpr HRESULT CGP_E_BUFFER = static_cast<HRESULT>(0x80040A07L);
// The unit's flash differs from the image after writing.
constexpr HRESULT CGP_E_VERIFY = static_cast<HRESULT>(0x80040A08L);
// The unit refused to start the flash driver.
constexpr HRESULT CGP_E_DRIVER = static_cast<HRESULT>(0x80040A09L);
// An address range lies outside the flash.
constexpr HRESULT CGP_E_RANGE = static_cast<HRESULT>(0x80040A0AL);
// A flash range that should be erased is not.
constexpr HRESULT CGP_E_NOT_BLANK = static_cast<HRESULT>(0x80040A0BL);
