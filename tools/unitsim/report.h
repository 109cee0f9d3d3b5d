#pragma once

#include "tools/unitsim/line_model.h"
#include "tools/unitsim/unit.h"

#include <string>

// Writes the JSON report through `writer` (replacing the file at once, so
// a reader never sees half of it).
void writeReport(FileWriter& writer, const std::string& path, const SimOptions& options,
                 const Unit& unit, const LineModel& line, bool running);
