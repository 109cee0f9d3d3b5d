#pragma once
// Paths that CTest hands over, as a Windows program under Wine sees them.

#include <string>

// A Unix path as a path on drive Z:, where Wine shows the root; any other
// path as it stands.
std::string WindowsPath(const std::string& path);
