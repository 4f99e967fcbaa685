// The result-file queue and its naming front. Payloads are copied when queued, so producers may
// release their containers at once; with one worker, files are written in the order queued.
#include "DeviceService/paravon_fileio.h"

#include <easylogging++.h>
#include <fcntl.h>

#include <algorithm>
#include <utility>

#include "common/fs/file_descriptor.h"

// Turns result containers into named files and writes them on worker threads. The naming calls
// pick a path and a payload and hand both to Queue, which enqueues the task and then notes the
// file's name in the calling thread's tally. Each task gets a rising number under the queue's
// mutex, moves from the waiting queue to the set of numbers being written, and leaves that set
// once its write has been tried. Drain compares those numbers to learn when the earlier tasks are
// done.
const std::map<eZAVO_OutputFormat, std::string> RepresentationExtensions = {
    {ZAVO_OutputFormat_XML, ".xml"},
    {ZAVO_OutputFormat_ImageFile, ".jpg"},
    {ZAVO_OutputFormat_JSON, ".json"},
};

const std::map<eZAVO_OutputFormat, uint32_t> ToRfidFormat = {
    {ZAVO_OutputFormat_XML, 5},
    {ZAVO_OutputFormat_JSON, 8},
    {ZAVO_OutputFormat_ImageFile, 0},
};

bool ParavonFileWriter::QueueItem::Execute() const {
    // Results hold personal data: readable by the service's group, by no one else. A link planted
    // under a result's name is not followed.
    common::fs::FileDescriptor fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0640));
    // When the open fails, on a missing folder for instance, the payload is dropped and the task
    // still counts as written, so Drain does not hang on it.
    if (fd.valid()) {
        if (binary) {
            common::fs::writeAll(fd.get(), bytes.data(), bytes.size());
        } else {
            common::fs::writeAll(fd.get(), text.data(), text.size());
        }
    }
    return true;
}

ParavonFileWriter::ParavonFileWriter(int n, std::size_t maxTasks, std::size_t maxBytes,
                                     std::chrono::milliseconds roomWait)
    : workerCount_(n), maxTasks_(maxTasks), maxBytes_(maxBytes), roomWait_(roomWait) {
    // Workers start in the body because they use the mutex and queue at once, and those members
    // are declared after workers_.
    for (int i = 0; i < workerCount_; ++i) {
        workers_.emplace_back(&ParavonFileWriter::WorkerLoop, this);
    }
}

ParavonFileWriter::~ParavonFileWriter() {
    {
        // Setting the flag under the mutex keeps a worker from missing the wake-up between testing
        // its condition and falling asleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    room_.notify_all();
    for (auto& worker : workers_) {
        worker.join();
    }
}

void ParavonFileWriter::EnqueueTask(const std::string& path, const std::vector<unsigned char>& bytes) {
    Enqueue(QueueItem{path, {}, bytes, true});
}

void ParavonFileWriter::EnqueueTask(const std::string& path, const std::string& text) {
    Enqueue(QueueItem{path, text, {}, false});
}

bool ParavonFileWriter::HasRoom(std::size_t bytes) const {
    // The min keeps the unsigned subtraction from wrapping once tasks have gone in past the bound:
    // with a bound of 100 and 130 queued, the room left is 0; with 70 queued it is 30.
    return queue_.empty() ||
           (queue_.size() < maxTasks_ && bytes <= maxBytes_ - std::min(queuedBytes_, maxBytes_));
}

void ParavonFileWriter::Enqueue(QueueItem item) {
    const std::size_t bytes = item.binary ? item.bytes.size() : item.text.size();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The wait releases the mutex so that workers can take tasks. It yields false only on a
        // time-out without room; a stop ends it with true, and the item is then dropped below.
        if (workerCount_ > 0 && !stop_ && !HasRoom(bytes) &&
            !room_.wait_for(lock, roomWait_, [&] { return stop_ || HasRoom(bytes); })) {
            LOG(WARNING) << "The file queue is full (" << queue_.size() << " files, " << queuedBytes_
                         << " bytes) and nothing was written for " << roomWait_.count()
                         << " ms: a file is queued past its bounds";
        }
        if (stop_) {
            return;
        }
        queuedBytes_ += bytes;
        // Numbering and appending under one lock keeps the queue in ascending order, which
        // WrittenUpTo relies on.
        queue_.push_back(Numbered{++queued_, std::move(item)});
    }
    cv_.notify_one();
}

// Call with the mutex held. The front of the queue and the first of writing_ are the lowest
// numbers of each. For number 5, with 6 at the front and 4 being written, the answer is false
// until 4 is erased.
bool ParavonFileWriter::WrittenUpTo(uint64_t number) const {
    return (queue_.empty() || queue_.front().number > number) &&
           (writing_.empty() || *writing_.begin() > number);
}

void ParavonFileWriter::Drain() {
    if (workerCount_ < 1) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t last = queued_;
    written_.wait(lock, [this, last] { return WrittenUpTo(last); });
}

void ParavonFileWriter::WorkerLoop() {
    for (;;) {
        Numbered task{};
        {
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;  // stopping, and everything queued is written
            }
            task = std::move(queue_.front());
            queue_.pop_front();
            queuedBytes_ -= task.item.binary ? task.item.bytes.size() : task.item.text.size();
            // Done under the same lock as the pop, so Drain never finds a task in neither place.
            writing_.insert(task.number);
        }
        // Wakes all producers, since their payloads differ in size and the room may suit only
        // some.
        room_.notify_all();
        task.item.Execute();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            writing_.erase(writing_.find(task.number));
        }
        written_.notify_all();
    }
}

namespace {

// The tally of the calling thread, if any.
thread_local ParavonFileIo::Tally* currentTally = nullptr;

}  // namespace

// Tallies form a per-thread stack through outer_, so they must be destroyed in reverse order on
// the thread that made them.
ParavonFileIo::Tally::Tally() : outer_(currentTally) {
    currentTally = this;
}

ParavonFileIo::Tally::~Tally() {
    currentTally = outer_;
}

template <class Payload>
void ParavonFileIo::Queue(const std::string& path, const Payload& payload) {
    writer_.EnqueueTask(path, payload);
    if (currentTally != nullptr) {
        // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
        currentTally->names_.push_back(path.substr(path.find_last_of('/') + 1));
    }
}

void ParavonFileIo::WriteImageContainerAsync(const std::string& dir, const std::string& name,
                                             eZAVO_OutputFormat format, const TResultContainer& container) {
    const std::string path = dir + "/" + name + RepresentationExtensions.at(format);
    const bool image = format == ZAVO_OutputFormat_ImageFile;
    const auto* data = static_cast<const unsigned char*>(image ? container.buffer : container.XML_buffer);
    const std::size_t length = image ? container.buf_length : container.XML_length;
    if (data == nullptr || length == 0) {
        return;
    }
    Queue(path, std::vector<unsigned char>(data, data + length));
}

void ParavonFileIo::WriteContainerAsync(const std::string& dir, const TResultContainer& container,
                                        eZAVO_OutputFormat format) {
    const std::string& extension = RepresentationExtensions.at(format);
    if (format == ZAVO_OutputFormat_ImageFile || container.XML_buffer == nullptr) {
        return;
    }
    std::string name;
    switch (container.result_type) {
        case ZAVO_ResultType_Authenticity:
            name = "auth";
            break;
        case ZAVO_ResultType_OCRLexicalAnalyze:
            name = "lex";
            break;
        default:
            // Containers of the same type and form in one folder share a path, so the later write
            // replaces the earlier one.
            name = "data_" + std::to_string(static_cast<uint32_t>(container.result_type));
            break;
    }
    // The text is read up to its terminating null, not by XML_length.
    Queue(dir + "/" + name + extension, std::string(container.XML_buffer));
}

void ParavonFileIo::WriteBufferAsync(const std::string& path, const std::vector<unsigned char>& bytes) {
    Queue(path, bytes);
}

void ParavonFileIo::WriteBufferAsync(const std::string& path, const std::string& text) {
    Queue(path, text);
}

void ParavonFileIo::Drain() {
    writer_.Drain();
}
