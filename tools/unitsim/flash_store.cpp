#include "tools/unitsim/flash_store.h"

#include "link/crc32.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

FlashStore::FlashStore(FileWriter& writer, std::string path, std::uint32_t base, std::uint32_t size,
                       std::uint32_t sectorSize)
    : writer_(writer), path_(std::move(path)), base_(base), sectorSize_(sectorSize),
      bytes_(size, 0xFF), programmed_(size, false) {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw std::runtime_error("cannot open " + path_ + ": " + std::strerror(errno));
    struct stat info {};
    ::fstat(fd_, &info);
    if (info.st_size == off_t(size)) {
        if (::pread(fd_, bytes_.data(), size, 0) != ssize_t(size))
            throw std::runtime_error("cannot read " + path_);
    } else {
        // A new (or foreign) file starts as a fully erased flash.
        if (::ftruncate(fd_, 0) != 0)
            throw std::runtime_error("cannot reset " + path_);
        store(0, size);
    }
}

FlashStore::~FlashStore() {
    writer_.drain();
    ::close(fd_);
}

void FlashStore::store(std::size_t offset, std::size_t length) {
    const auto first = bytes_.begin() + std::ptrdiff_t(offset);
    writer_.write(fd_, path_, offset, std::string(first, first + std::ptrdiff_t(length)));
}

bool FlashStore::contains(std::uint32_t address, std::size_t length) const {
    return address >= base_ && std::uint64_t(address) - base_ + length <= bytes_.size();
}

void FlashStore::beginSession() {
    programmed_.assign(bytes_.size(), false);
    programmedCount_ = 0;
    erasedCount_ = 0;
    verified_.clear();
    verifyFailed_ = false;
    finished_ = false;
}

void FlashStore::forgetVerifies(std::size_t offset, std::size_t length) {
    verified_.erase(std::remove_if(verified_.begin(), verified_.end(),
                                   [&](const std::pair<std::uint32_t, std::uint32_t>& range) {
                                       return range.first < offset + length &&
                                              offset < range.first + range.second;
                                   }),
                    verified_.end());
}

void FlashStore::erase(std::uint32_t address, std::uint32_t length) {
    const std::size_t offset = address - base_;
    forgetVerifies(offset, length);
    erasedCount_ += length;
    std::fill_n(bytes_.begin() + std::ptrdiff_t(offset), length, std::uint8_t(0xFF));
    for (std::size_t i = offset; i < offset + length; ++i) {
        if (programmed_[i]) {
            programmed_[i] = false;
            --programmedCount_;
        }
    }
    store(offset, length);
}

bool FlashStore::program(std::uint32_t address, const std::uint8_t* data, std::size_t length) {
    const std::size_t offset = address - base_;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t old = bytes_[offset + i];
        if (old != 0xFF && old != data[i])
            return false;
    }
    // A block sent again holds the same bytes: nothing to program then.
    if (!std::equal(data, data + length, bytes_.begin() + std::ptrdiff_t(offset))) {
        forgetVerifies(offset, length);
        std::copy(data, data + length, bytes_.begin() + std::ptrdiff_t(offset));
        store(offset, length);
    }
    for (std::size_t i = offset; i < offset + length; ++i) {
        if (!programmed_[i]) {
            programmed_[i] = true;
            ++programmedCount_;
        }
    }
    return true;
}

std::uint32_t FlashStore::crc(std::uint32_t address, std::uint32_t length) const {
    return qvlink::crc32Of(bytes_.data() + (address - base_), length);
}

std::uint32_t FlashStore::crcOfAll() const {
    return qvlink::crc32Of(bytes_.data(), bytes_.size());
}

void FlashStore::recordVerify(std::uint32_t address, std::uint32_t length, bool matched) {
    if (matched)
        verified_.emplace_back(address - base_, length);
    else
        verifyFailed_ = true;
}

std::vector<FlashStore::Region> FlashStore::programmedRegions() const {
    std::vector<Region> regions;
    std::size_t i = 0;
    while (i < programmed_.size()) {
        if (!programmed_[i]) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < programmed_.size() && programmed_[end])
            ++end;
        regions.push_back({base_ + std::uint32_t(i), std::uint32_t(end - i),
                           qvlink::crc32Of(bytes_.data() + i, end - i)});
        i = end;
    }
    return regions;
}

bool FlashStore::complete() const {
    if (!finished_ || verifyFailed_ || (programmedCount_ == 0 && verified_.empty()))
        return false;
    std::vector<bool> covered(bytes_.size(), false);
    for (const auto& range : verified_)
        std::fill_n(covered.begin() + std::ptrdiff_t(range.first), range.second, true);
    for (std::size_t i = 0; i < programmed_.size(); ++i) {
        if (programmed_[i] && !covered[i])
            return false;
    }
    return true;
}
