/*
 * Keeps one log writer for the whole DLL in an atomic and loads it once per line, so a writer
 * cleared meanwhile is not called as null.
 */
#include "components/cgprobe/notes.h"

#include <atomic>

namespace cgprobe {

namespace {
std::atomic<CgpLogWriterFn> g_writer{nullptr};
} // namespace

void SetNoteWriter(CgpLogWriterFn writer) {
    g_writer.store(writer);
}

void Note(const std::string& line) {
    if (const CgpLogWriterFn writer = g_writer.load()) {
        writer(line.c_str());
    }
}

} // namespace cgprobe
