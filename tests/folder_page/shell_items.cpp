/*
 * Obtains item lists from the shell itself and writes shortcut files, so tests work with the same
 * data a folder dialog would deliver. Failures come back as null or false for the caller to assert
 * on.
 */
#include "tests/folder_page/shell_items.h"

#include "framework/com.h"

#include <vector>

namespace {
std::wstring Wide(const std::string& text) {
    // A length of -1 makes the count include the terminator, which the return below relies on to
    // find the end of the text.
    int length = ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> wide(static_cast<size_t>(length));
    ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    return wide.data();
}
} // namespace

ItemIdList ItemOfPath(const std::string& path) {
    ComPtr<IShellFolder> desktop;
    if (FAILED(::SHGetDesktopFolder(desktop.Out()))) {
        return nullptr;
    }
    std::wstring name = Wide(path);
    ITEMIDLIST* pidl = nullptr;
    ULONG eaten = 0;
    // ParseDisplayName takes a writable string, hence the pointer into the local copy.
    if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, &name[0], &eaten, &pidl, nullptr))) {
        return nullptr;
    }
    // The caller becomes the owner; ItemIdList releases the list with CoTaskMemFree, the allocator
    // shell lists come from.
    return ItemIdList(pidl);
}

ItemIdList ItemOfSpecialFolder(int csidl) {
    ITEMIDLIST* pidl = nullptr;
    if (FAILED(::SHGetSpecialFolderLocation(nullptr, csidl, &pidl))) {
        return nullptr;
    }
    return ItemIdList(pidl);
}

bool MakeShortcut(const std::string& linkPath, const std::string& target) {
    ComPtr<IShellLinkA> link;
    // Fails unless COM is initialised on the calling thread.
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  link.OutVoid())) ||
        FAILED(link->SetPath(target.c_str()))) {
        return false;
    }
    ComPtr<IPersistFile> file;
    return SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.OutVoid())) &&
           SUCCEEDED(file->Save(Wide(linkPath).c_str(), TRUE));
}
