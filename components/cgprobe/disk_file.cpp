/*
 * Turns a caller's path into an open read handle only if it leads to a file on a disk. The path is
 * first expanded to its full form, because a bare name such as COM5 shows itself as a device only
 * then. The full text is checked before the open and the handle's type after it. Refusals are
 * thrown, while a path that cannot be expanded or opened comes back as an empty handle.
 */
#include "components/cgprobe/disk_file.h"

#include "components/cgprobe/engine_error.h"

#include <vector>

namespace cgprobe {

namespace {

bool StartsWith(const std::string& text, const char* start) {
    // A text shorter than `start` compares unequal and does not throw, since position 0 is valid
    // even in an empty string.
    return text.compare(0, std::char_traits<char>::length(start), start) == 0;
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// True when the full path leads into the device namespace rather than to a
// drive or a share: "\\.\COM5", or "\\?\" followed by anything but "C:\" or
// "UNC\".
bool NamesDevice(const std::string& full) {
    if (StartsWith(full, "\\\\.\\")) {
        return true;
    }
    if (!StartsWith(full, "\\\\?\\")) {
        return false;
    }
    const std::string rest = full.substr(4);
    // The backslash after the colon is required: "\\?\C:\a.hex" leads to a file on a drive, while
    // "\\?\C:" is the volume itself and counts as a device.
    const bool drive = rest.size() >= 3 && IsLetter(rest[0]) && rest[1] == ':' && rest[2] == '\\';
    return !drive && !StartsWith(rest, "UNC\\");
}

std::string FullPath(const std::string& path) {
    const DWORD size = ::GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return std::string();
    }
    std::vector<char> full(size + 1);
    // The first call returned the size needed, the second returns the length without the null. A
    // length that does not fit means the result grew between the calls, and it is given up as
    // empty.
    const DWORD length = ::GetFullPathNameA(path.c_str(), DWORD(full.size()), full.data(), nullptr);
    return length != 0 && length < full.size() ? std::string(full.data(), length) : std::string();
}

[[noreturn]] void RefuseDevice(const std::string& path) {
    throw EngineError(CGP_E_FILE, "Cannot load " + path +
                                      ": the name is that of a device, not of "
                                      "a file on a disk.");
}

} // namespace

ScopedFile OpenDiskFile(const std::string& path) {
    const std::size_t nul = path.find('\0');
    if (nul != std::string::npos) {
        throw EngineError(E_INVALIDARG, "Cannot load " + path.substr(0, nul) +
                                            "...: the file name holds a NUL character.");
    }
    const std::string full = FullPath(path);
    if (full.empty()) {
        return ScopedFile();
    }
    if (NamesDevice(full)) {
        RefuseDevice(path);
    }
    // Opens the expanded name, so the name that was checked is the one opened. Without
    // FILE_SHARE_DELETE nobody can rename or delete the file while the handle is open.
    ScopedFile file(::CreateFileA(full.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Catches what the name does not show, such as a pipe reached through a share path.
    if (file.IsValid() && ::GetFileType(file.Get()) != FILE_TYPE_DISK) {
        RefuseDevice(path);
    }
    return file;
}

} // namespace cgprobe
