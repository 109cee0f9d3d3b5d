// Long log lines broken to the box's width, here a box of a fixed number of
// characters.
#include "portable/log_lines.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::function<bool(const std::string&)> AtMost(std::size_t characters) {
    return [characters](const std::string& line) { return line.size() <= characters; };
}

TEST(LogLines, LongLinesBreakAtTheLastBlankThatFitsAndKeepTheirIndentation) {
    const struct {
        const char* text;
        std::size_t width;
        const char* broken;
    } kCases[] = {
        // Lines that fit, and the line ends, stay byte for byte.
        {"", 10, ""},
        {" short\r\n", 10, " short\r\n"},
        {"0123456789\r\n\r\nab\ncd", 10, "0123456789\r\n\r\nab\ncd"},
        // The loader's success line: broken between words, indented like it.
        {" DSP part 1 written and verified on COM1: 524288 bytes in 34.2 seconds.\r\n", 30,
         " DSP part 1 written and\r\n verified on COM1: 524288\r\n bytes in 34.2 seconds.\r\n"},
        // Every line of a text on its own; a lone line feed stays one.
        {"aaaa bbbb cccc\nshort\r\ndddd eeee", 9, "aaaa bbbb\r\ncccc\nshort\r\ndddd eeee"},
        // A text that does not end in a line end does not get one.
        {"one two three", 7, "one two\r\nthree"},
        // Blanks at the break go; blanks inside a piece stay.
        {"one  two   three", 8, "one  two\r\nthree"},
        // A word longer than a line is cut where the line is full.
        {" (C:\\a_very_long_folder\\AVRq71q72_DSP1_1.20.s24).", 16,
         " (C:\\a_very_long\r\n _folder\\AVRq71q\r\n 72_DSP1_1.20.s2\r\n 4)."},
        // Trailing blanks of a long line are not worth a line of their own.
        {"abcd efgh      ", 9, "abcd efgh      "},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(BreakLongLines(c.text, AtMost(c.width)), c.broken) << c.text;
    }
}

TEST(LogLines, TextThatGoesOnWithALineShownBreaksOnlyInItsOwnPart) {
    const struct {
        const char* shown;
        const char* text;
        std::size_t width;
        const char* broken;
    } kCases[] = {
        {"", "abc def", 5, "abc\r\ndef"},
        // The two fit together: nothing changes.
        {"abc ", "def", 7, "def"},
        // A new line after the shown part, where the text has no blank to break at.
        {"stopped).", "Please", 12, "\r\nPlease"},
        // At the last blank of the text that still fits.
        {"stopped).", "Please check the cable", 16, "Please\r\ncheck the cable"},
        // The shown part keeps its indentation for the lines that follow.
        {" Writing", " the DSP part 1 failed", 12, " the\r\n DSP part 1\r\n failed"},
        // A shown part already too wide is left as it is; the text starts anew.
        {"0123456789", "ab cd", 6, "\r\nab cd"},
        // Later lines of the text break as any line does.
        {"ok.", "\r\nlong line here", 9, "\r\nlong line\r\nhere"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(BreakLongLines(c.text, AtMost(c.width), c.shown), c.broken)
            << c.shown << "|" << c.text;
    }
}

TEST(LogLines, EveryPieceFitsWhateverTheWidth) {
    const std::string text = " The unit no longer holds its old DSP part 1 firmware; the DSP "
                             "part 1 must be written again before the unit is turned off.\r\n";
    for (std::size_t width = 3; width <= text.size(); ++width) {
        const std::string broken = BreakLongLines(text, AtMost(width));
        std::size_t start = 0;
        std::string words;
        while (start < broken.size()) {
            const std::size_t end = broken.find("\r\n", start);
            ASSERT_NE(end, std::string::npos) << width;
            const std::string line = broken.substr(start, end - start);
            EXPECT_LE(line.size(), width) << line;
            words += line;
            start = end + 2;
        }
        // Nothing but the blanks at the breaks is lost.
        std::string expected = text.substr(0, text.size() - 2);
        auto strip = [](std::string s) {
            s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
            return s;
        };
        EXPECT_EQ(strip(words), strip(expected)) << width;
    }
}

} // namespace
