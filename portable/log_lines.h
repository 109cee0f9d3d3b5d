#pragma once
// Breaks the lines of a log text that would run past the right edge of the
// log box: at the last blank that still fits, or inside a word too long for
// a line of its own. The pieces of a broken line keep its indentation; lines
// that fit, and the line ends, stay as they are.

#include <functional>
#include <string>

// `fits` tells whether one line, without its line end, fits the box.
// `lineShown` is the start of the line that the text goes on with, already
// in the box: it is never broken, and the result does not repeat it.
std::string BreakLongLines(const std::string& text,
                           const std::function<bool(const std::string&)>& fits,
                           const std::string& lineShown = "");
