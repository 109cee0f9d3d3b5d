#pragma once
// The upgrade log folder of this Wine prefix, as tests set it up and read it.

#include <string>
#include <vector>

// The whole content of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// The names of the files in the log folder, sorted.
std::vector<std::string> FilesInLogFolder();
// An empty log folder, made as the program would make it.
void EmptyLogFolder();
// Each pattern (a regular expression) matches a whole line of the log after
// its time stamp, in this order; other lines may come between.
void ExpectLinesInOrder(const std::string& log, const std::vector<std::string>& patterns);
// `text` as a regular expression that matches just it.
std::string RegexEscaped(const std::string& text);
// What the log tells of a file an attempt writes, figured from its bytes
// here, as a regular expression: " \(524288 bytes, CRC-32 1A2B3C4D\)".
std::string FileFiguresPattern(const std::string& path);

// While alive, a plain file stands where the log folder (or, with
// `level` 1, its parent "QV Upgrader") should be; what stood there before
// is put aside and back afterwards.
class LogFolderBlocker {
public:
    explicit LogFolderBlocker(int level = 0);
    ~LogFolderBlocker();
    LogFolderBlocker(const LogFolderBlocker&) = delete;
    LogFolderBlocker& operator=(const LogFolderBlocker&) = delete;

    const std::string& Path() const { return m_path; }
    static constexpr const char* kContent = "not a folder";

private:
    std::string m_path;
    std::string m_aside;
};
