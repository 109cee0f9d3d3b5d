#pragma once
// The lines the engine hands to its client's log (cgprobe_log.h).

#include "components/cgprobe/cgprobe_log.h"

#include <string>

namespace cgprobe {

void SetNoteWriter(CgpLogWriterFn writer);
// Hands one line to the client's writer, if it set one.
void Note(const std::string& line);

} // namespace cgprobe
