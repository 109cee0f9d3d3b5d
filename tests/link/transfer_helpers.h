#pragma once

#include "image/image.h"
#include "link/link_client.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Two segments with a gap between them, of bytes that do not compress.
qvlink::Image testImage(std::size_t firstSize, std::size_t secondSize);

// Bytes that compress about as well as firmware does: instructions from a
// small set with varying operands, tables of addresses, runs of erased
// bytes.
std::vector<std::uint8_t> codeLikeBytes(std::size_t size, std::uint32_t seed);

// The flash holds the image and is erased (0xFF) everywhere else.
void expectFlashHolds(const std::vector<std::uint8_t>& flash, const qvlink::Image& image,
                      std::size_t flashSize);

// The video sequence: settings, flash driver, erase, write, verify, finish.
void writeVideo(qvlink::LinkClient& client, const qvlink::Image& image);
