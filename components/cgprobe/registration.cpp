/*
 * Writes and removes the registry entries through which COM finds the engine: the keys of its
 * classes and its type library. Registration tries everything for the machine and, if a part
 * fails, everything for the current user; a scope that fails has its class keys removed again.
 * Removal clears the user's entries, if there are any, and then the machine's. Registry codes
 * travel up as LONG until PartResult makes HRESULTs of them. Registering, removing and looking up
 * all walk kClasses, so a new class needs only a row there.
 */
#include "components/cgprobe/registration.h"

#include "components/cgprobe/cgprobe.h"
#include "components/cgprobe/com_object.h"

#include <olectl.h>

#include <string>

namespace cgprobe {

namespace {

struct ClassEntry {
    const CLSID* clsid;
    const char* progId;
    const char* name;
};

const ClassEntry kClasses[] = {
    {&CLSID_GProbeEngine, "CGProbe.GProbeEngine", "CGProbe engine"},
    {&CLSID_Buffer, "CGProbe.Buffer", "CGProbe memory image"},
};

// Has to agree with the type library in the DLL, or UnregisterTypeLibrary may not find its
// registration and leave it in place. RegisterClass writes the same version as the text "5.7".
constexpr WORD kTypeLibMajor = 5;
constexpr WORD kTypeLibMinor = 7;

std::string GuidText(const GUID& guid) {
    // The text form has 32 digits, 4 hyphens and 2 braces, 38 characters, and needs 39 with the
    // null.
    wchar_t wide[40] = L"";
    StringFromGUID2(guid, wide, 40);
    std::string text;
    for (const wchar_t* c = wide; *c != L'\0'; ++c) {
        // Digits, hyphens and braces are all ASCII, so narrowing loses nothing.
        text += char(*c);
    }
    return text;
}

// Where the classes are registered: the machine's classes, which every user
// sees, or the current user's own, which a user without the right to write
// the machine's can always write. Both show through HKEY_CLASSES_ROOT.
enum class Scope { Machine, User };

HKEY RootOf(Scope scope) {
    return scope == Scope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::string ClassesKey(const std::string& key) {
    return "Software\\Classes\\" + key;
}

// Writes the default value (name empty) or a named value of a key under the
// scope's classes, creating the key. Returns the registry's error code.
LONG SetValue(Scope scope, const std::string& key, const char* name, const std::string& value) {
    HKEY handle = nullptr;
    LONG result =
        RegCreateKeyExA(RootOf(scope), ClassesKey(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &handle, nullptr);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    // The size of a REG_SZ value includes its null, so "5.7" is written as 4 bytes.
    result = RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            DWORD(value.size() + 1));
    RegCloseKey(handle);
    return result;
}

// Deletes a key with everything below it.
LONG DeleteTree(HKEY root, const std::string& key) {
    HKEY handle = nullptr;
    LONG result =
        RegOpenKeyExA(root, key.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &handle);
    // A key that is not there counts as deleted, so removal can be repeated.
    if (result == ERROR_FILE_NOT_FOUND) {
        return ERROR_SUCCESS;
    }
    if (result != ERROR_SUCCESS) {
        return result;
    }
    // Registry key names have at most 255 characters, which leaves room for the null.
    char child[256];
    for (;;) {
        DWORD length = sizeof child;
        // The index stays 0 because each deleted child lets the next one move up; counting upwards
        // would skip every second child. The length is set anew in each round because the call
        // overwrites it.
        result = RegEnumKeyExA(handle, 0, child, &length, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS) {
            break;
        }
        result = DeleteTree(root, key + "\\" + child);
        // Must leave the loop: the child still exists, and index 0 would return it again without
        // end.
        if (result != ERROR_SUCCESS) {
            RegCloseKey(handle);
            return result;
        }
    }
    RegCloseKey(handle);
    // Works only once the children are gone, as RegDeleteKeyA refuses a key with subkeys. If the
    // loop ended early on an error, that refusal is what the caller gets.
    result = RegDeleteKeyA(root, key.c_str());
    return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

// Access denied is the user's lack of rights and reported as such; any other
// failure of a part is reported as that part's failure.
HRESULT PartResult(LONG error, HRESULT partFailure) {
    if (error == ERROR_SUCCESS) {
        return S_OK;
    }
    return error == ERROR_ACCESS_DENIED ? E_ACCESSDENIED : partFailure;
}

LONG RegisterClass(Scope scope, const ClassEntry& entry, const std::string& modulePath) {
    const std::string clsid = GuidText(*entry.clsid);
    const std::string key = "CLSID\\" + clsid;
    const std::string libid = GuidText(LIBID_CGProbeLib);
    // The links run both ways: the CLSID key names the ProgID and the ProgID key names the CLSID.
    // "Apartment" lets COM create the objects directly in a single-threaded apartment.
    const struct {
        std::string key;
        const char* name;
        std::string value;
    } values[] = {
        {key, nullptr, entry.name},
        {key + "\\InprocServer32", nullptr, modulePath},
        {key + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {key + "\\ProgID", nullptr, entry.progId},
        {key + "\\TypeLib", nullptr, libid},
        {key + "\\Version", nullptr, "5.7"},
        {entry.progId, nullptr, entry.name},
        {std::string(entry.progId) + "\\CLSID", nullptr, clsid},
    };
    for (const auto& value : values) {
        const LONG result = SetValue(scope, value.key, value.name, value.value);
        if (result != ERROR_SUCCESS) {
            return result;
        }
    }
    return ERROR_SUCCESS;
}

// Removes both classes' keys from the scope; keys already gone are no
// failure.
HRESULT RemoveClasses(Scope scope) {
    // Stops at the first failure, so the keys that come after it stay.
    for (const ClassEntry& entry : kClasses) {
        for (const std::string& key :
             {"CLSID\\" + GuidText(*entry.clsid), std::string(entry.progId)}) {
            const HRESULT hr =
                PartResult(DeleteTree(RootOf(scope), ClassesKey(key)), SELFREG_E_CLASS);
            if (FAILED(hr)) {
                return hr;
            }
        }
    }
    return S_OK;
}

HRESULT RegisterClasses(Scope scope, const std::string& modulePath) {
    for (const ClassEntry& entry : kClasses) {
        const HRESULT hr = PartResult(RegisterClass(scope, entry, modulePath), SELFREG_E_CLASS);
        if (FAILED(hr)) {
            // What was written of this scope goes again.
            RemoveClasses(scope);
            // Returns why registering failed; the result of the clean-up is dropped.
            return hr;
        }
    }
    return S_OK;
}

using TypeLibRegistration = HRESULT(STDAPICALLTYPE*)(ITypeLib*, OLECHAR*, OLECHAR*);
using TypeLibRemoval = HRESULT(STDAPICALLTYPE*)(REFGUID, WORD, WORD, LCID, SYSKIND);

// The per-user type library functions, which Windows 2000 and XP lack.
template <typename Function> Function UserTypeLibFunction(const char* name) {
    // Needs no LoadLibrary, since the DLL imports RegisterTypeLib from oleaut32 and so has it
    // loaded. Importing the per-user functions the same way would keep the DLL from loading where
    // they are missing.
    HMODULE oleaut = GetModuleHandleA("oleaut32.dll");
    if (oleaut == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(oleaut, name)));
}

HRESULT RegisterTypeLibrary(Scope scope, const std::string& modulePath) {
    TypeLibRegistration registration = &RegisterTypeLib;
    if (scope == Scope::User) {
        registration = UserTypeLibFunction<TypeLibRegistration>("RegisterTypeLibForUser");
        if (registration == nullptr) {
            // Without the per-user function only the machine-wide way is left, so its absence is
            // reported as a lack of rights.
            return E_ACCESSDENIED;
        }
    }
    const std::wstring path = WideFromAnsi(modulePath);
    ITypeLib* library = nullptr;
    // REGKIND_NONE loads the library without registering it, which leaves the choice of scope to
    // the call below.
    if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library))) {
        return SELFREG_E_TYPELIB;
    }
    const HRESULT hr = registration(library, const_cast<LPOLESTR>(path.c_str()), nullptr);
    library->Release();
    if (SUCCEEDED(hr)) {
        return S_OK;
    }
    return hr == E_ACCESSDENIED ? E_ACCESSDENIED : SELFREG_E_TYPELIB;
}

HRESULT UnregisterTypeLibrary(Scope scope) {
    TypeLibRemoval removal = &UnRegisterTypeLib;
    if (scope == Scope::User) {
        removal = UserTypeLibFunction<TypeLibRemoval>("UnRegisterTypeLibForUser");
        if (removal == nullptr) {
            // Where the function is missing, RegisterTypeLibrary cannot have registered anything
            // for the user, so there is nothing to remove.
            return S_OK;
        }
    }
    BSTR registeredPath = nullptr;
    // Asks only whether the library is registered; if it is not, the removal counts as done. The
    // path is not used, but the string has to be freed.
    if (FAILED(QueryPathOfRegTypeLib(LIBID_CGProbeLib, kTypeLibMajor, kTypeLibMinor, LOCALE_NEUTRAL,
                                     &registeredPath))) {
        return S_OK;
    }
    SysFreeString(registeredPath);
    // 32-bit and 64-bit registrations of a library are separate entries, and this removes the one
    // that fits the running build: pointers of 8 bytes give SYS_WIN64.
    const SYSKIND system = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
    const HRESULT hr =
        removal(LIBID_CGProbeLib, kTypeLibMajor, kTypeLibMinor, LOCALE_NEUTRAL, system);
    if (SUCCEEDED(hr)) {
        return S_OK;
    }
    return hr == E_ACCESSDENIED ? E_ACCESSDENIED : SELFREG_E_TYPELIB;
}

HRESULT RegisterIn(Scope scope, const std::string& modulePath) {
    HRESULT hr = RegisterClasses(scope, modulePath);
    if (FAILED(hr)) {
        return hr;
    }
    hr = RegisterTypeLibrary(scope, modulePath);
    if (FAILED(hr)) {
        // Classes without their type library would pass for a registered
        // engine, and registration would not be tried again.
        RemoveClasses(scope);
    }
    return hr;
}

// Whether the scope holds any of the classes' keys.
bool HoldsClasses(Scope scope) {
    // Looks at the CLSID keys alone, and one is enough. A key that cannot be opened for whatever
    // reason counts as absent.
    for (const ClassEntry& entry : kClasses) {
        HKEY handle = nullptr;
        const std::string key = ClassesKey("CLSID\\" + GuidText(*entry.clsid));
        if (RegOpenKeyExA(RootOf(scope), key.c_str(), 0, KEY_QUERY_VALUE, &handle) ==
            ERROR_SUCCESS) {
            RegCloseKey(handle);
            return true;
        }
    }
    return false;
}

} // namespace

HRESULT RegisterServer() {
    const std::string modulePath = ModulePath();
    if (modulePath.empty()) {
        return SELFREG_E_CLASS;
    }
    // Any failure for the machine, not just denied access, leads to the attempt for the user, and
    // the caller then sees only the second result.
    if (SUCCEEDED(RegisterIn(Scope::Machine, modulePath))) {
        return S_OK;
    }
    return RegisterIn(Scope::User, modulePath);
}

HRESULT UnregisterServer() {
    // The user's entries go first because they need no special rights: they are gone even if the
    // machine's cannot be removed.
    if (HoldsClasses(Scope::User)) {
        HRESULT hr = RemoveClasses(Scope::User);
        if (SUCCEEDED(hr)) {
            hr = UnregisterTypeLibrary(Scope::User);
        }
        if (FAILED(hr)) {
            return hr;
        }
    }
    // Reached also after the user's entries were removed, since both scopes can be registered at
    // once. Keys that do not exist pass as removed.
    const HRESULT hr = RemoveClasses(Scope::Machine);
    if (FAILED(hr)) {
        return hr;
    }
    return UnregisterTypeLibrary(Scope::Machine);
}

} // namespace cgprobe
