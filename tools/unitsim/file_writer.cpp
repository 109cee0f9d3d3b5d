/*
 * Moves file writing to a background thread so that callers need not wait for the disk. Jobs pass
 * through a queue guarded by mutex_, and run() performs them one at a time, oldest first. The
 * condition changed_ serves both the worker waiting for jobs and drain() waiting for their end,
 * hence notify_all(). To learn whether earlier writes succeeded, call drain() and then check().
 */
#include "tools/unitsim/file_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

// The thread may enter run() at once, so the members it uses must be constructed before thread_.
FileWriter::FileWriter() : thread_([this] { run(); }) {}

FileWriter::~FileWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    // The worker leaves only when the queue is empty, so jobs still queued are performed before
    // join() returns.
    changed_.notify_all();
    thread_.join();
}

// The descriptor is used later on the worker thread, so it must stay open until the job is done.
void FileWriter::write(int fd, const std::string& path, std::size_t offset, std::string bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back({fd, offset, path, std::move(bytes)});
    }
    changed_.notify_all();
}

void FileWriter::replace(const std::string& path, std::string text) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bool queued = false;
        // A newer text takes over the place of one still waiting for the same path, so frequent
        // updates do not pile up. A job already being written has left the queue and is not
        // affected.
        for (Job& job : jobs_) {
            if (job.fd < 0 && job.path == path) {
                job.bytes = std::move(text);
                queued = true;
            }
        }
        if (!queued)
            jobs_.push_back({-1, 0, path, std::move(text)});
    }
    changed_.notify_all();
}

void FileWriter::drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty queue is not enough: the last job is taken out before it is written, and busy_
    // covers that time.
    changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void FileWriter::check() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_.empty())
        throw std::runtime_error(failure_);
}

void FileWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty())
            return;
        const Job job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        // Unlocked during the disk access so that callers can go on queueing.
        lock.unlock();
        const std::string failure = perform(job);
        lock.lock();
        busy_ = false;
        // Only the first failure of a descriptor write is kept for check(); later ones, and failed
        // replacements, are just printed.
        if (!failure.empty() && job.fd >= 0 && failure_.empty())
            failure_ = failure;
        else if (!failure.empty())
            std::fprintf(stderr, "unitsim: %s\n", failure.c_str());
        changed_.notify_all();
    }
}

std::string FileWriter::perform(const Job& job) {
    if (job.fd >= 0) {
        if (::pwrite(job.fd, job.bytes.data(), job.bytes.size(), off_t(job.offset)) !=
            ssize_t(job.bytes.size()))
            return "cannot write " + job.path + ": " + std::strerror(errno);
        return {};
    }
    // Written beside the target and then renamed over it, so a reader of the path finds the old
    // text or the new one, not a half-written file.
    const std::string temporary = job.path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return "cannot write " + temporary + ": " + std::strerror(errno);
    const bool written =
        std::fwrite(job.bytes.data(), 1, job.bytes.size(), file) == job.bytes.size();
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), job.path.c_str()) != 0)
        return "cannot write " + job.path + ": " + std::strerror(errno);
    return {};
}
