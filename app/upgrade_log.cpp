#include "app/upgrade_log.h"

#include "app/qv_upgrader_app.h"
#include "framework/scoped.h"
#include "link/crc32.h"
#include "portable/upgrade_log_text.h"

#include <shlobj.h>

#include <cstdio>
#include <vector>

namespace {
const char kCompany[] = "Quorvane";
const char kProduct[] = "QV Upgrader";
const char kLogs[] = "logs";
const char kNotePrefix[] = "  ";
// Runs started within the same second get _2, _3 ... up to this.
constexpr int kMostRunsPerSecond = 99;

class CLock {
public:
    explicit CLock(CRITICAL_SECTION& section) : m_section(section) {
        ::EnterCriticalSection(&m_section);
    }
    ~CLock() { ::LeaveCriticalSection(&m_section); }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

private:
    CRITICAL_SECTION& m_section;
};

LogTime Now() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    return {now.wYear,   now.wMonth,  now.wDay,         now.wHour,
            now.wMinute, now.wSecond, now.wMilliseconds};
}

// The program's texts are in the ANSI code page; the log is UTF-8.
std::string Utf8FromAnsi(const std::string& text) {
    if (text.empty()) {
        return text;
    }
    const int wide = ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::vector<wchar_t> buffer(static_cast<std::size_t>(wide > 0 ? wide : 0));
    if (wide <= 0 || ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), buffer.data(),
                                           wide) != wide) {
        return text;
    }
    const int narrow =
        ::WideCharToMultiByte(CP_UTF8, 0, buffer.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(narrow > 0 ? narrow : 0), '\0');
    if (narrow <= 0 || ::WideCharToMultiByte(CP_UTF8, 0, buffer.data(), wide, &utf8[0], narrow,
                                             nullptr, nullptr) != narrow) {
        return text;
    }
    return utf8;
}

// True when `path` is a folder, made now or before.
bool MakeFolder(const std::string& path) {
    ::CreateDirectoryA(path.c_str(), nullptr);
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
} // namespace

CUpgradeLog::CUpgradeLog() {
    ::InitializeCriticalSection(&m_lock);
}

CUpgradeLog::~CUpgradeLog() {
    Close();
    ::DeleteCriticalSection(&m_lock);
}

std::string CUpgradeLog::Folder() {
    char base[MAX_PATH] = {};
    if (FAILED(
            ::SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base)) ||
        base[0] == '\0') {
        return std::string();
    }
    return std::string(base) + "\\" + kCompany + "\\" + kProduct + "\\" + kLogs;
}

void CUpgradeLog::Start() {
    Close();
    const std::string folder = Folder();
    if (folder.empty()) {
        return;
    }
    // Each level in turn: Windows 2000 has no call that makes them all.
    for (std::size_t end = folder.find('\\', 3); end != std::string::npos;
         end = folder.find('\\', end + 1)) {
        ::CreateDirectoryA(folder.substr(0, end).c_str(), nullptr);
    }
    if (!MakeFolder(folder)) {
        return;
    }
    const LogTime start = Now();
    for (int run = 1; run <= kMostRunsPerSecond; ++run) {
        const std::string path = folder + "\\" + UpgradeLogFileName(start, run);
        HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CLock lock(m_lock);
            m_hFile = file;
            m_strPath = path;
            break;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS) {
            return;
        }
    }
    if (m_hFile == INVALID_HANDLE_VALUE) {
        return;
    }
    // The byte order mark lets every editor, Notepad included, read UTF-8.
    WriteUtf8("\xEF\xBB\xBF");
    DeleteOldLogs(folder);
}

void CUpgradeLog::DeleteOldLogs(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE search = ::FindFirstFileA((folder + "\\QV_Upgrader-*.log").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    const std::string own = m_strPath.substr(m_strPath.rfind('\\') + 1);
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && own != entry.cFileName) {
            names.push_back(entry.cFileName);
        }
    } while (::FindNextFileA(search, &entry));
    ::FindClose(search);
    // This run's log stays whatever its name, even after the clock was set back.
    for (const std::string& name : UpgradeLogsToDelete(names, kUpgradeLogsKept - 1)) {
        ::DeleteFileA((folder + "\\" + name).c_str());
    }
}

void CUpgradeLog::Write(const std::string& text, const std::string& prefix) {
    WriteUtf8(UpgradeLogLines(Now(), Utf8FromAnsi(text), prefix));
}

void CUpgradeLog::WriteUtf8(const std::string& text) {
    CLock lock(m_lock);
    if (m_hFile == INVALID_HANDLE_VALUE || text.empty()) {
        return;
    }
    DWORD written = 0;
    if (!::WriteFile(m_hFile, text.data(), DWORD(text.size()), &written, nullptr) ||
        written != text.size()) {
        // A full disk or a lost drive: the upgrade goes on without its log.
        ::CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
    }
}

void CUpgradeLog::BeginAttempt(const std::string& transfer, const std::string& details) {
    {
        CLock lock(m_lock);
        m_strAttempt = transfer + " transfer, attempt " + std::to_string(++m_attempts[transfer]);
    }
    Write(m_strAttempt + ": started, " + details);
}

void CUpgradeLog::EndAttempt(bool succeeded, const std::string& details) {
    Write(m_strAttempt + (succeeded ? ": succeeded" : ": failed") +
          (details.empty() ? "" : ", " + details));
}

void CUpgradeLog::Close() {
    CLock lock(m_lock);
    if (m_hFile != INVALID_HANDLE_VALUE) {
        ::CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
    }
}

std::string CUpgradeLog::Path() const {
    CLock lock(m_lock);
    return m_strPath;
}

void WriteUpgradeLog(const std::string& text, const std::string& prefix) {
    if (CQV_UpgraderApp* app = TheApp()) {
        app->m_upgradeLog.Write(text, prefix);
    }
}

void __cdecl WriteComponentNote(const char* line) {
    if (line != nullptr) {
        WriteUpgradeLog(line, kNotePrefix);
    }
}

std::string UpgradeFileNote(const char* kind, const char* path) {
    ScopedFile file(::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        return std::string(kind) + ": " + path + " cannot be read (Windows error " +
               std::to_string(::GetLastError()) + ")";
    }
    std::uint32_t crc = 0;
    unsigned long long size = 0;
    std::vector<std::uint8_t> block(64 * 1024);
    DWORD got = 0;
    while (::ReadFile(file.Get(), block.data(), DWORD(block.size()), &got, nullptr) && got > 0) {
        crc = qvlink::crc32Of(block.data(), got, crc);
        size += got;
    }
    char figures[64];
    std::snprintf(figures, sizeof figures, ", %llu bytes, CRC-32 %08lX", size, (unsigned long)crc);
    return std::string(kind) + ": " + path + figures;
}
