#pragma once
// The engine library's optional export "SetLogWriter", for a client that
// keeps a log: from then on the engine hands `writer` one line (no line
// break) at a time about what the unit announced, each CRC-32 it confirmed
// and what a write sent, on the thread that calls the engine. Null stops it.
// A client must not rely on the export being there.

typedef void(__cdecl* CgpLogWriterFn)(const char* line);
typedef void(__cdecl* CgpSetLogWriterFn)(CgpLogWriterFn writer);

// The engine library's file name.
constexpr char kCgpEngineLibrary[] = "CGProbe 5.7.0.1.dll";
