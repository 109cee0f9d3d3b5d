/*
 * Gives tests real folders on disk and clears them away again. A ScratchFolder wipes its path
 * before creating it and again on destruction, both through RemoveFolderTree, so leftovers of an
 * aborted run do no harm.
 */
#include "tests/folder_page/scratch_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {
// Wide calls, so that paths longer than the ANSI limit work as well.
std::wstring Wide(const std::string& text) {
    // Each char is widened by itself, without a code page, so names and paths have to be plain
    // ASCII.
    return std::wstring(text.begin(), text.end());
}

std::string NewScratchPath() {
    // Separates folders within one process; the process id in the name separates processes running
    // side by side.
    static std::atomic<int> counter{0};
    char temp[MAX_PATH] = {};
    ::GetTempPathA(sizeof(temp), temp);
    return std::string(temp) + "qv_folder_" + std::to_string(::GetCurrentProcessId()) + "_" +
           std::to_string(++counter);
}
} // namespace

ScratchFolder::ScratchFolder() : ScratchFolder(NewScratchPath()) {}

ScratchFolder::ScratchFolder(const std::string& path) : m_path(path) {
    RemoveFolderTree(m_path);
    EXPECT_TRUE(::CreateDirectoryW(Wide(m_path).c_str(), nullptr)) << m_path;
}

ScratchFolder::~ScratchFolder() {
    RemoveFolderTree(m_path);
}

void ScratchFolder::AddFile(const std::string& name) const {
    // CREATE_NEW fails on an existing name, so adding the same file twice is reported.
    HANDLE file = ::CreateFileW(Wide(*this / name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    ::CloseHandle(file);
}

void ScratchFolder::AddFolder(const std::string& name) const {
    ASSERT_TRUE(::CreateDirectoryW(Wide(*this / name).c_str(), nullptr)) << name;
}

void RemoveFolderTree(const std::string& path) {
    std::wstring folder = Wide(path);
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            // Following these two entries would recurse into the folder itself or climb to its
            // parent.
            if (name == L"." || name == L"..") {
                continue;
            }
            std::wstring child = folder + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // Contents go first, since RemoveDirectoryW refuses a folder that is not empty.
                RemoveFolderTree(std::string(child.begin(), child.end()));
            } else {
                ::DeleteFileW(child.c_str());
            }
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(folder.c_str());
}
