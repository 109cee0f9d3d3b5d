#pragma once
// The stand-in for the calls that give Windows a reason not to end the
// session (shutdown_reason_fixture.dll beside the tests), looked up by the
// program while an object of ShutdownReasonStandIn lives.

#include "app/shutdown_block.h"

#include <gtest/gtest.h>

#include <string>

// What the stand-in for the session-end calls was told, as the user would
// see it on Windows Vista and later.
struct ShutdownReason {
    HWND window = nullptr;
    std::wstring text;
    bool active = false;
    int created = 0;
};

class ShutdownReasonStandIn {
public:
    ShutdownReasonStandIn() : m_module(::LoadLibraryA("shutdown_reason_fixture.dll")) {
        EXPECT_NE(m_module, nullptr);
        m_read = reinterpret_cast<ReadFn>(
            reinterpret_cast<void*>(::GetProcAddress(m_module, "FixtureShutdownReason")));
        EXPECT_NE(m_read, nullptr);
        CShutdownBlock::LookUpIn(m_module);
    }
    ShutdownReasonStandIn(const ShutdownReasonStandIn&) = delete;
    ShutdownReasonStandIn& operator=(const ShutdownReasonStandIn&) = delete;
    ~ShutdownReasonStandIn() {
        CShutdownBlock::LookUpIn(nullptr);
        ::FreeLibrary(m_module);
    }

    ShutdownReason Read() const {
        ShutdownReason reason;
        if (m_read == nullptr) {
            return reason;
        }
        const wchar_t* text = nullptr;
        BOOL active = FALSE;
        m_read(&reason.window, &text, &active, &reason.created);
        reason.text = text != nullptr ? text : L"";
        reason.active = active != FALSE;
        return reason;
    }

private:
    using ReadFn = void(WINAPI*)(HWND*, const wchar_t**, BOOL*, int*);
    HMODULE m_module;
    ReadFn m_read = nullptr;
};
