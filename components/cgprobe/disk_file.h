#pragma once
// The engine reads its images only from files on a disk: a name that
// Windows takes for a device ("COM5.hex", "AUX.hex", "\\.\COM5"), a pipe or a
// console is refused before anything reads from it.

#include "framework/scoped.h"

#include <string>

namespace cgprobe {

// Opens `path` for reading and keeps it open, so that it cannot be replaced
// between the check and the read. Throws EngineError (E_INVALIDARG) for a name
// with a NUL character in it, (CGP_E_FILE) for a name that is not a file on
// a disk; a device is never opened. A file that cannot be opened gives an
// empty handle, left to the reader to report.
ScopedFile OpenDiskFile(const std::string& path);

} // namespace cgprobe
