#pragma once
// Path text helpers for Windows paths, usable on any host.

#include <string>

// The text before the last backslash; empty when there is none.
std::string FolderOfPath(const std::string& path);
