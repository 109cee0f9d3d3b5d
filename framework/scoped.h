/*
 * One template holds a handle and leaves its empty value, validity test and closing call to a
 * traits class. Ownership moves but is not copied: Release hands the handle out unclosed, while
 * Reset closes the current one before storing the next, and the destructor ends in Reset.
 * ScopedSelect owns neither of its handles; it puts back what the device context held before.
 */
#pragma once
// Owners for Win32 handles, GDI objects and device contexts: each releases
// what it holds exactly once, on every path.

#include <windows.h>

#include <utility>

template <typename Handle, typename Traits> class ScopedResource {
public:
    ScopedResource() = default;
    explicit ScopedResource(Handle handle) : m_handle(handle) {}
    ScopedResource(const ScopedResource&) = delete;
    ScopedResource& operator=(const ScopedResource&) = delete;
    ScopedResource(ScopedResource&& other) noexcept : m_handle(other.Release()) {}
    ScopedResource& operator=(ScopedResource&& other) noexcept {
        // Release empties the source first, so moving an object onto itself finds nothing to close
        // and stores the same handle again.
        Reset(other.Release());
        return *this;
    }
    ~ScopedResource() { Reset(); }

    Handle Get() const { return m_handle; }
    // Lends the handle to API calls; this object still owns and closes it.
    operator Handle() const { return m_handle; }
    bool IsValid() const { return Traits::IsValid(m_handle); }
    Handle Release() { return std::exchange(m_handle, Traits::Invalid()); }
    void Reset(Handle handle = Traits::Invalid()) {
        if (Traits::IsValid(m_handle)) {
            Traits::Close(m_handle);
        }
        m_handle = handle;
    }

private:
    Handle m_handle = Traits::Invalid();
};

template <typename Handle> struct GdiObjectTraits {
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { ::DeleteObject(h); }
};

struct KernelHandleTraits {
    static HANDLE Invalid() { return nullptr; }
    // Win32 calls report failure as null or as INVALID_HANDLE_VALUE, so both count as empty and
    // are not closed.
    static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { ::CloseHandle(h); }
};

struct FileHandleTraits : KernelHandleTraits {
    // Hides the inherited Invalid only; IsValid and Close still come from KernelHandleTraits.
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
};

struct FindHandleTraits {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
    // Search handles must be closed with FindClose, not CloseHandle.
    static void Close(HANDLE h) { ::FindClose(h); }
};

struct MemoryDcTraits {
    static HDC Invalid() { return nullptr; }
    static bool IsValid(HDC h) { return h != nullptr; }
    static void Close(HDC h) { ::DeleteDC(h); }
};

struct LibraryTraits {
    static HMODULE Invalid() { return nullptr; }
    static bool IsValid(HMODULE h) { return h != nullptr; }
    static void Close(HMODULE h) { ::FreeLibrary(h); }
};

using CFont = ScopedResource<HFONT, GdiObjectTraits<HFONT>>;
using CBrush = ScopedResource<HBRUSH, GdiObjectTraits<HBRUSH>>;
using CBitmap = ScopedResource<HBITMAP, GdiObjectTraits<HBITMAP>>;
using ScopedHandle = ScopedResource<HANDLE, KernelHandleTraits>;
using ScopedFile = ScopedResource<HANDLE, FileHandleTraits>;
using ScopedFind = ScopedResource<HANDLE, FindHandleTraits>;
using ScopedMemoryDc = ScopedResource<HDC, MemoryDcTraits>;
using ScopedLibrary = ScopedResource<HMODULE, LibraryTraits>;

// Selects a GDI object into a device context for the life of the guard.
class ScopedSelect {
public:
    ScopedSelect(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(::SelectObject(dc, object)) {}
    ScopedSelect(const ScopedSelect&) = delete;
    ScopedSelect& operator=(const ScopedSelect&) = delete;
    // GDI objects must not be deleted while selected, so this guard has to end before the owner of
    // the object does.
    ~ScopedSelect() { ::SelectObject(m_dc, m_old); }

private:
    HDC m_dc;
    HGDIOBJ m_old;
};
