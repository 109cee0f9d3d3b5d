#pragma once
// The lines the engine hands to its client's log (cgprobe_log.h), made by
// link/job_notes.h.

#include "components/cgprobe/cgprobe_log.h"
#include "link/job_notes.h"

#include <string>

namespace cgprobe {

void SetNoteWriter(CgpLogWriterFn writer);
// Hands one line to the client's writer, if it set one.
void Note(const std::string& line);

} // namespace cgprobe
