// Result files written on a worker thread, so that the threads that produce results (requests,
// the vendor libraries' callbacks, the RFID task) never wait for the disk. ParavonFileWriter is
// the queue and its workers; ParavonFileIo names the files and picks the bytes out of a result.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"

// File extension of each output form; at() throws std::out_of_range for any other form.
extern const std::map<eZAVO_OutputFormat, std::string> RepresentationExtensions;
// The RFID library's own code of each output form: 5 its XML text, 8 its JSON text, 0 the record.
extern const std::map<eZAVO_OutputFormat, uint32_t> ToRfidFormat;

class ParavonFileWriter {
public:
    // One write task: a whole file, written from text or from bytes.
    struct QueueItem {
        std::string path;
        std::string text;
        std::vector<unsigned char> bytes;
        bool binary = false;

        // Creates or truncates the file and writes the payload. The folder must exist; failures
        // are not reported, the task is simply done.
        bool Execute() const;
    };

    // What waits to be written is bounded: the producers copy whole images in (some megabytes each, a
    // third more as XML or JSON text) faster than a slow disk may take them. 64 MiB hold the files of
    // a document several times over, so only a disk that falls behind slows a producer; 1024 files
    // bound the small ones (result texts of some kilobytes).
    static constexpr std::size_t kMaxQueuedTasks = 1024;
    static constexpr std::size_t kMaxQueuedBytes = std::size_t{64} << 20;
    // How long a producer that finds the queue full waits for room before it queues anyway: the
    // notification time-out, so the end of a processing, which queues its files here while the
    // client's notifications wait behind it, holds them no longer than a client's acknowledgement.
    static constexpr std::chrono::milliseconds kRoomWait{10000};

    // Starts n workers; with n < 1 the queue is never served. Tests pass smaller bounds.
    explicit ParavonFileWriter(int n, std::size_t maxTasks = kMaxQueuedTasks,
                               std::size_t maxBytes = kMaxQueuedBytes,
                               std::chrono::milliseconds roomWait = kRoomWait);
    // Writes every task queued so far, then stops the workers.
    ~ParavonFileWriter();
    ParavonFileWriter(const ParavonFileWriter&) = delete;
    ParavonFileWriter& operator=(const ParavonFileWriter&) = delete;

    // Copy the payload and queue it; dropped once the writer is stopping. Any thread may call. When
    // the tasks waiting (the one being written aside) have reached either bound, the caller waits
    // until they are below both with this one added (or none waits: a payload larger than the byte
    // bound goes in alone), but never longer than the room wait, after which the task is queued
    // past the bounds and logged: nothing is dropped, and no producer waits without end for a disk.
    // The workers take no lock but the queue's, so whatever a producer holds while it waits (a use
    // of a library, a walk over a record) never keeps them from making room. With no workers
    // nothing waits.
    void EnqueueTask(const std::string& path, const std::vector<unsigned char>& bytes);
    void EnqueueTask(const std::string& path, const std::string& text);

    // Returns once every task queued before the call is written, whatever was queued since; at once
    // when the queue is never served.
    void Drain();

private:
    // A task and its place in the order of queuing.
    struct Numbered {
        uint64_t number;
        QueueItem item;
    };

    void Enqueue(QueueItem item);
    // Whether a task of `bytes` may join the waiting ones within the bounds. Under `mutex_`.
    bool HasRoom(std::size_t bytes) const;
    void WorkerLoop();
    // Whether every task numbered up to `number` is written.
    bool WrittenUpTo(uint64_t number) const;

    std::atomic<bool> stop_{false};
    int workerCount_;
    const std::size_t maxTasks_;
    const std::size_t maxBytes_;
    const std::chrono::milliseconds roomWait_;
    std::vector<std::thread> workers_;
    // Guards queue_, queuedBytes_, queued_, writing_ and the moment stop_ is set; cv_ wakes a worker
    // per task and all at stop, written_ wakes Drain when a task is written, room_ the producers
    // waiting for room when a task is taken, and at stop.
    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable written_;
    std::condition_variable room_;
    std::deque<Numbered> queue_;
    // The payload bytes of the tasks in queue_.
    std::size_t queuedBytes_ = 0;
    // Tasks queued so far, and the numbers of those being written.
    uint64_t queued_ = 0;
    std::multiset<uint64_t> writing_;
};

class ParavonFileIo {
public:
    ParavonFileIo() : writer_(1) {}

    // While it lives, collects the names of the files the calling thread queues (the innermost one
    // when several are nested), so that the end of a processing can say which files it wrote.
    class Tally {
    public:
        Tally();
        ~Tally();
        Tally(const Tally&) = delete;
        Tally& operator=(const Tally&) = delete;

        const std::vector<std::string>& Names() const { return names_; }

    private:
        friend class ParavonFileIo;
        Tally* const outer_;
        std::vector<std::string> names_;
    };

    // dir/name + extension: for image files the container's buffer, for XML and JSON its text.
    // Nothing is queued when that data is missing or empty.
    void WriteImageContainerAsync(const std::string& dir, const std::string& name, eZAVO_OutputFormat format,
                                  const TResultContainer& container);
    // dir/"auth", "lex" or "data_<result type>" + extension, holding the container's XML or JSON
    // text; nothing for image files or a container without text.
    void WriteContainerAsync(const std::string& dir, const TResultContainer& container,
                             eZAVO_OutputFormat format);
    void WriteBufferAsync(const std::string& path, const std::vector<unsigned char>& bytes);
    void WriteBufferAsync(const std::string& path, const std::string& text);
    // Waits until every file queued so far is written.
    void Drain();

private:
    // Queues the task, noting its file's name in the calling thread's tally.
    template <class Payload>
    void Queue(const std::string& path, const Payload& payload);

    ParavonFileWriter writer_;
};
