#pragma once
// A page's command table: which handler answers which notification of which
// control, looked up in order.

#include <windows.h>

#include <cstddef>

template <typename Page> struct CommandEntry {
    UINT nId;
    UINT nCode;
    void (Page::*handler)();
};

template <typename Page, std::size_t N>
bool DispatchCommand(Page* page, const CommandEntry<Page> (&table)[N], UINT nId, UINT nCode) {
    for (const CommandEntry<Page>& entry : table) {
        if (entry.nId == nId && entry.nCode == nCode) {
            (page->*entry.handler)();
            return true;
        }
    }
    return false;
}
