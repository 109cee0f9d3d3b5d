#pragma once

// The loader library's exports, as its callers bind them at run time
// (GetProcAddress by these undecorated names). All texts are narrow,
// NUL-terminated strings; the returned text belongs to the library and
// stays valid until its next call of console_main.
#include <windows.h>

extern "C" {

// Runs one whole transfer of the image file to the unit on the named port
// ("COM3") and returns when it is over, with a text for the user's log.
// Writes DSP part 1, DSP part 2 and MCU images (told by the file name). The
// library shows no window: the working directory and the window handle are
// taken as the callers pass them and not used.
typedef const char*(__cdecl* QvConsoleMainFn)(const char* workingDirectory, const char* port,
                                              const char* imagePath, HWND window);
// The job's progress in percent; exactly 100.0 only after the unit verified
// the image. Safe to call from any thread at any moment.
typedef float(__cdecl* QvGetPercentCompleteFn)(void);
// Sets the progress (0.0 before each job).
typedef void(__cdecl* QvSetPercentCompleteFn)(float percent);

// Optional export "SetLogWriter", for a caller that keeps a log: from then
// on each transfer hands `writer` one line (no line break) at a time about
// what the unit announced, each CRC-32 it confirmed and what was sent, on
// the thread that runs console_main. Null stops it. A caller must not rely
// on the export being there.
typedef void(__cdecl* QvLogWriterFn)(const char* line);
typedef void(__cdecl* QvSetLogWriterFn)(QvLogWriterFn writer);
}

// The loader library's file name, beside the program.
constexpr char kLoaderLibrary[] = "QV_MCULoader.dll";
