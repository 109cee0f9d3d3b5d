/*
 * Clears, lists and checks the folder that CUpgradeLog::Folder() names, and can block its creation
 * for a while. EmptyLogFolder() gives a test a known start. ExpectLinesInOrder() checks log text
 * against regex patterns, for which RegexEscaped() and FileFiguresPattern() supply the literal
 * parts. LogFolderBlocker puts a plain file where the folder or one of its parents belongs, and
 * its destructor moves the original back.
 */
#include "tests/win/support/upgrade_log_folder.h"

#include "app/upgrade_log.h"
#include "link/crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>

namespace {
std::string ParentOf(const std::string& path) {
    // Without a backslash rfind gives npos, and the path comes back whole.
    return path.substr(0, path.rfind('\\'));
}

// Deletes a folder with the files in it (no subfolders).
void RemoveFolder(const std::string& folder) {
    WIN32_FIND_DATAA entry;
    HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                ::DeleteFileA((folder + "\\" + entry.cFileName).c_str());
            }
        } while (::FindNextFileA(search, &entry));
        ::FindClose(search);
    }
    ::RemoveDirectoryA(folder.c_str());
}
} // namespace

// A file that cannot be opened reads as empty. Binary mode keeps the \r\n that
// ExpectLinesInOrder() splits on.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> FilesInLogFolder() {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE search = ::FindFirstFileA((CUpgradeLog::Folder() + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                names.push_back(entry.cFileName);
            }
        } while (::FindNextFileA(search, &entry));
        ::FindClose(search);
    }
    // The search returns names in an order that depends on the file system.
    std::sort(names.begin(), names.end());
    return names;
}

void EmptyLogFolder() {
    const std::string folder = CUpgradeLog::Folder();
    ASSERT_FALSE(folder.empty());
    RemoveFolder(folder);
    ::CreateDirectoryA(ParentOf(ParentOf(folder)).c_str(), nullptr);
    ::CreateDirectoryA(ParentOf(folder).c_str(), nullptr);
    // Fails too if RemoveFolder() left the old folder in place, so success means a new, empty one.
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr)) << folder;
}

void ExpectLinesInOrder(const std::string& log, const std::vector<std::string>& patterns) {
    std::vector<std::string> lines;
    // For "a\r\nb" the starts are 0 and 3; the unfinished last line sets end to 4, and start 6
    // stops the loop.
    for (std::size_t start = 0, end; start < log.size(); start = end + 2) {
        end = log.find("\r\n", start);
        if (end == std::string::npos) {
            end = log.size();
        }
        lines.push_back(log.substr(start, end - start));
    }
    auto line = lines.begin();
    for (const std::string& pattern : patterns) {
        // The pattern must cover the rest of the line after the time stamp, since regex_match
        // accepts only whole lines.
        const std::regex wanted("[0-9-]{10} [0-9:.]{12}  " + pattern);
        line = std::find_if(line, lines.end(), [&](const std::string& text) {
            return std::regex_match(text, wanted);
        });
        if (line == lines.end()) {
            ADD_FAILURE() << "no line " << pattern << " in its place in\n" << log;
            return;
        }
        // A line serves one pattern only. Lines A, B, C satisfy the patterns A, C, but not C, A.
        ++line;
    }
}

std::string RegexEscaped(const std::string& text) {
    // "$&" stands for the matched character, so "1.20" becomes "1\.20".
    return std::regex_replace(text, std::regex("[\\\\.()\\[\\]+*?^$|{}]"), "\\$&");
}

std::string FileFiguresPattern(const std::string& path) {
    const std::string bytes = ReadWholeFile(path);
    char figures[64];
    std::snprintf(figures, sizeof figures, " (%zu bytes, CRC-32 %08lX)", bytes.size(),
                  static_cast<unsigned long>(qvlink::crc32Of(
                      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
    // Unescaped, the parentheses would form a regex group and not match themselves.
    return RegexEscaped(figures);
}

LogFolderBlocker::LogFolderBlocker(int level) {
    m_path = CUpgradeLog::Folder();
    // Level 0 blocks the folder itself, level 1 its parent, and so on upwards.
    for (int i = 0; i < level; ++i) {
        m_path = ParentOf(m_path);
    }
    m_aside = m_path + ".aside";
    // Leftovers under the aside name would make the move fail. The inner folder goes first,
    // because RemoveFolder() does not delete subfolders.
    RemoveFolder(m_aside + "\\logs");
    RemoveFolder(m_aside);
    ::CreateDirectoryA(ParentOf(ParentOf(m_path)).c_str(), nullptr);
    ::CreateDirectoryA(ParentOf(m_path).c_str(), nullptr);
    ::MoveFileA(m_path.c_str(), m_aside.c_str());
    std::ofstream(m_path, std::ios::binary) << kContent;
    EXPECT_EQ(ReadWholeFile(m_path), kContent) << m_path;
}

// The file has to go first, as MoveFile does not replace an existing name.
LogFolderBlocker::~LogFolderBlocker() {
    ::DeleteFileA(m_path.c_str());
    ::MoveFileA(m_aside.c_str(), m_path.c_str());
}
