#pragma once
// Which files the program's companions are: the video engine that COM
// creates for its ProgID, and what the upgrade log tells of a library file.

#include <string>

// The full path of the server registered for "CGProbe.GProbeEngine", as
// HKEY_CLASSES_ROOT shows it to this user (the user's own classes before the
// machine's); empty when there is none.
std::string RegisteredEnginePath();

// Whether two paths name the same file: both made full (and long, where
// the file exists), compared without regard to case.
bool IsSameFile(const std::string& first, const std::string& second);

// "Video engine file: C:\QV\CGProbe 5.7.0.1.dll, version 5.7.0.1"; "..., no
// version information" or "... cannot be found" where that is so.
std::string LibraryFileNote(const char* what, const std::string& path);
