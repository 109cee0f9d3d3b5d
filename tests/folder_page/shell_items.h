#pragma once
// Real shell item identifier lists for the tests, and shortcuts made the way
// the shell makes them.

#include <windows.h>

#include <shlobj.h>

#include <memory>
#include <string>

struct TaskMemFree {
    void operator()(ITEMIDLIST* pidl) const { ::CoTaskMemFree(pidl); }
};
using ItemIdList = std::unique_ptr<ITEMIDLIST, TaskMemFree>;

// The desktop's item for a file-system path; null when the shell knows none.
ItemIdList ItemOfPath(const std::string& path);
// The item of a special folder such as CSIDL_DRIVES (My Computer).
ItemIdList ItemOfSpecialFolder(int csidl);
// Writes a shortcut file at linkPath that points to target; true on success.
bool MakeShortcut(const std::string& linkPath, const std::string& target);
