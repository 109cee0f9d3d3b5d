#pragma once

#include "image/image.h"
#include "link/protocol.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace faultmatrix {

// One of the four sample images and where unitsim keeps its flash.
struct Subject {
    qvlink::Target target;
    const char* key;   // unitsim's name of the target
    const char* file;  // image file in the package
    const char* flash; // unitsim's flash file
};

extern const Subject kSubjects[4];

// The unit a cell runs against: its flash timing and where its flash
// starts. A slow unit does real flash work, so its cells run fewer rounds.
struct UnitKind {
    const char* name;
    std::vector<std::string> options;
    std::uint32_t flashBase;
    bool slow;
};

// One cell of the matrix: a fault of the line or the unit, as simulator
// options for a transfer that puts `lineBytes` on the line, on one kind of
// unit.
struct Cell {
    const char* fault;
    const UnitKind* unit;
    std::vector<std::string> (*options)(const Subject& subject, std::size_t lineBytes,
                                        std::uint64_t seed);
};

extern const std::vector<Cell> kCells;

// About the bytes a transfer of `image` puts on the line: the unit inflates,
// so the data go compressed, in frames of up to 4 KiB of deflate bytes; the
// video image follows its flash driver (plain, up to 4 KiB).
std::size_t lineBytesOf(const qvlink::Image& image, bool video);

// How many frames the options damage on purpose (--damage).
int chosenDamages(const std::vector<std::string>& options);

} // namespace faultmatrix
