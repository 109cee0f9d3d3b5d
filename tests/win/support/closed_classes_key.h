#pragma once
// A key of the machine's classes (HKEY_LOCAL_MACHINE\Software\Classes), or
// of the user's own (HKEY_CURRENT_USER\Software\Classes), that refuses every
// write while the object lives, as the machine's classes do for a user who
// is not an administrator or not elevated; reading stays allowed.
// Afterwards the key goes again.

#include <windows.h>

#include <sddl.h>

#include <string>

class ClosedClassesKey {
public:
    // `key` below Software\Classes, such as "CLSID\\{...}"; it must not exist yet.
    ClosedClassesKey(HKEY root, const std::string& key)
        : m_root(root), m_key("Software\\Classes\\" + key) {
        HKEY handle = nullptr;
        if (::RegCreateKeyExA(m_root, m_key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &handle, nullptr) != ERROR_SUCCESS) {
            return;
        }
        m_closed = SetAccess(handle, "D:(D;;KW;;;WD)(A;;KR;;;WD)");
        ::RegCloseKey(handle);
    }
    ClosedClassesKey(const ClosedClassesKey&) = delete;
    ClosedClassesKey& operator=(const ClosedClassesKey&) = delete;
    ~ClosedClassesKey() {
        HKEY handle = nullptr;
        if (::RegOpenKeyExA(m_root, m_key.c_str(), 0, WRITE_DAC, &handle) == ERROR_SUCCESS) {
            SetAccess(handle, "D:(A;;KA;;;WD)");
            ::RegCloseKey(handle);
        }
        ::RegDeleteKeyA(m_root, m_key.c_str());
    }

    // Whether writing the key is refused.
    bool Closed() const {
        HKEY handle = nullptr;
        const LONG result = ::RegOpenKeyExA(m_root, m_key.c_str(), 0, KEY_SET_VALUE, &handle);
        if (result == ERROR_SUCCESS) {
            ::RegCloseKey(handle);
        }
        return m_closed && result == ERROR_ACCESS_DENIED;
    }

private:
    static bool SetAccess(HKEY handle, const char* descriptor) {
        PSECURITY_DESCRIPTOR security = nullptr;
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(descriptor, SDDL_REVISION_1,
                                                                    &security, nullptr)) {
            return false;
        }
        const bool set =
            ::RegSetKeySecurity(handle, DACL_SECURITY_INFORMATION, security) == ERROR_SUCCESS;
        ::LocalFree(security);
        return set;
    }

    HKEY m_root;
    std::string m_key;
    bool m_closed = false;
};
