#include "portable/log_lines.h"

namespace {
// The piece of `line` to show first, when the whole line does not fit: up to
// the last blank after which the piece still fits, else as many characters
// as fit (at least one beyond the indentation, so that every piece moves on).
std::size_t FirstPieceLength(const std::string& line, std::size_t indent,
                             const std::function<bool(const std::string&)>& fits) {
    std::size_t best = 0;
    for (std::size_t blank = line.find(' ', indent); blank != std::string::npos;
         blank = line.find(' ', blank + 1)) {
        if (blank > indent && line[blank - 1] != ' ') {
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

void AppendBrokenLine(std::string line, const std::function<bool(const std::string&)>& fits,
                      std::string& out) {
    std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) {
        indent = 0;
    }
    while (!fits(line)) {
        const std::size_t length = FirstPieceLength(line, indent, fits);
        const std::size_t next = line.find_first_not_of(' ', length);
        if (next == std::string::npos) {
            break; // only blanks follow: they are not worth a line
        }
        out += line.substr(0, length);
        out += "\r\n";
        line = line.substr(0, indent) + line.substr(next);
    }
    out += line;
}
} // namespace

std::string BreakLongLines(const std::string& text,
                           const std::function<bool(const std::string&)>& fits) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        // The line without its end: "\r\n" or a lone "\n".
        const bool ended = end < text.size();
        std::size_t content = end;
        if (ended && content > start && text[content - 1] == '\r') {
            --content;
        }
        AppendBrokenLine(text.substr(start, content - start), fits, out);
        if (ended) {
            out += text.substr(content, end + 1 - content);
        }
        start = end + 1;
    }
    return out;
}
