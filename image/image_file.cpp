#include "image/image_file.h"

#include "image/intel_hex_reader.h"
#include "image/srecord_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

namespace qvlink {

namespace {

std::string lowerExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return "";
    std::string extension = name.substr(dot);
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

bool isSRecordExtension(const std::string& extension) {
    static const char* const kNames[] = {".s24", ".s19", ".s28", ".s37", ".srec", ".mot"};
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [&](const char* known) { return extension == known; });
}

} // namespace

std::string baseName(const std::string& path) {
    // Either separator counts, so "fw\app.s24" gives "app.s24". Removing directories first also
    // keeps a dot in a folder name from passing as an extension.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Image readImageFile(const std::string& path, std::size_t maxBytes) {
    const std::string name = baseName(path);
    const std::string extension = lowerExtension(name);
    const bool srecords = isSRecordExtension(extension);
    if (!srecords && extension != ".hex")
        throw ImageError(name, 0, "unknown image type (expected .s24 or .hex)");

    // The deleter closes the file on every exit, including the throws below, and is not called for
    // a null pointer.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file)
        throw ImageError(name, 0, "the file cannot be opened");
    // Text records take a little over twice the bytes they describe.
    const std::size_t maxText = 4 * maxBytes + 65536;
    std::string text;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        // Tested before appending, so text never grows past the cap: a maxBytes of 1048576 allows
        // 4259840 characters.
        if (text.size() + got > maxText)
            throw ImageError(name, 0, "the file is too large for an image");
        text.append(buffer, got);
    }
    // fread returns 0 at the end and on failure alike; without this test a partly read file would
    // be parsed as complete.
    if (std::ferror(file.get()))
        throw ImageError(name, 0, "the file cannot be read");
    return srecords ? readSRecords(text, name, maxBytes) : readIntelHex(text, name, maxBytes);
}

} // namespace qvlink
