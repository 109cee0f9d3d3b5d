#include "portable/log_lines.h"

#include <algorithm>

namespace {
using Fits = std::function<bool(const std::string&)>;

// The piece of `line` to show first, when the whole line does not fit. Its
// first `kept` characters are shown already and stay whole. The piece ends
// at the last blank (or at the end of the kept part) after which it still
// fits; else, inside a word too long for a line, where the line is full. It
// holds at least one character beyond the indentation, so that every piece
// moves on.
std::size_t FirstPieceLength(const std::string& line, std::size_t indent, std::size_t kept,
                             const Fits& fits) {
    std::size_t best = 0;
    if (kept > indent) {
        best = kept;
        if (!fits(line.substr(0, kept))) {
            return kept; // the shown part is too wide already: break right after it
        }
    }
    const std::size_t shortest = std::max(indent + 1, kept + 1);
    for (std::size_t blank = line.find(' ', shortest); blank != std::string::npos;
         blank = line.find(' ', blank + 1)) {
        if (line[blank - 1] != ' ') {
            if (!fits(line.substr(0, blank))) {
                break;
            }
            best = blank;
        }
    }
    if (best != 0) {
        return best;
    }
    std::size_t length = indent + 1;
    while (length < line.size() && fits(line.substr(0, length + 1))) {
        ++length;
    }
    return length;
}

void AppendBrokenLine(std::string line, std::size_t kept, const Fits& fits, std::string& out) {
    std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) {
        indent = 0;
    }
    while (!fits(line)) {
        const std::size_t length = FirstPieceLength(line, indent, kept, fits);
        const std::size_t next = line.find_first_not_of(' ', length);
        if (next == std::string::npos) {
            break; // only blanks follow: they are not worth a line
        }
        out += line.substr(0, length);
        out += "\r\n";
        line = line.substr(0, indent) + line.substr(next);
        kept = 0;
    }
    out += line;
}
} // namespace

std::string BreakLongLines(const std::string& text, const Fits& fits,
                           const std::string& lineShown) {
    const std::string all = lineShown + text;
    std::string out;
    std::size_t kept = lineShown.size();
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) {
            end = all.size();
        }
        // The line without its end: "\r\n" or a lone "\n".
        const bool ended = end < all.size();
        std::size_t content = end;
        if (ended && content > start && all[content - 1] == '\r') {
            --content;
        }
        AppendBrokenLine(all.substr(start, content - start), kept, fits, out);
        if (ended) {
            out += all.substr(content, end + 1 - content);
        }
        kept = 0;
        start = end + 1;
    }
    return out.substr(lineShown.size());
}
