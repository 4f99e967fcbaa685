// The queue of what the client is told, in order (see paravon_event_queue.h): steps run at once
// while nothing waits before them, so notifications go out synchronously as long as no end of
// processing is pending, and behind it on the queue's thread otherwise, a bounded backlog of them.
#include "DeviceService/paravon_event_queue.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <easylogging++.h>

namespace paravon {
namespace {

// The queue whose step the calling thread runs, if any.
thread_local EventQueue* runningQueue = nullptr;
// The library whose thread the calling thread is (EventQueue::LibraryThread), if any.
thread_local const void* libraryOfThread = nullptr;
// The calling thread's innermost entry into a library (EventQueue::InLibrary).
thread_local const EventQueue::InLibrary* innermostEntry = nullptr;

}  // namespace

// The previous mark is kept in the object and put back at its end, so marks nest. They must
// therefore end on the same thread, in reverse order.
EventQueue::LibraryThread::LibraryThread(const void* library)
    : outer_(std::exchange(libraryOfThread, library)) {}

EventQueue::LibraryThread::~LibraryThread() {
    libraryOfThread = outer_;
}

// A thread's entries form a list through outer_, innermost first. An entry is counted only if the
// thread is running a queue's step when it is made; otherwise queue_ stays null and the destructor
// counts nothing out.
EventQueue::InLibrary::InLibrary(const void* library) : library_(library), outer_(innermostEntry) {
    innermostEntry = this;
    EventQueue* const queue = runningQueue;
    if (queue == nullptr) {
        return;
    }
    for (const InLibrary* entry = outer_; entry != nullptr; entry = entry->outer_) {
        // With nested entries into A, B and A again, the third finds the first and stays
        // uncounted, so A is counted out only when the first ends. An outer entry made before the
        // step began has no queue and does not match.
        if (entry->library_ == library_ && entry->queue_ == queue) {
            return;  // counted once, by the outermost entry
        }
    }
    queue_ = queue;
    queue_->CountInLibrary(library_, 1);
}

EventQueue::InLibrary::~InLibrary() {
    innermostEntry = outer_;
    if (queue_ != nullptr) {
        queue_->CountInLibrary(library_, -1);
    }
}

// The source loses its queue, so its destructor gives nothing back and the claim is returned once.
EventQueue::Room::Room(Room&& other) noexcept
    : queue_(std::exchange(other.queue_, nullptr)), light_(other.light_), heavy_(other.heavy_) {}

EventQueue::Room::~Room() {
    if (queue_ == nullptr || (light_ == 0 && heavy_ == 0)) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(queue_->mutex_);
        // TakePlace lowers the room's figures along with the queue's, so only the untaken rest is
        // returned here.
        queue_->claimedLight_ -= light_;
        queue_->claimedHeavy_ -= heavy_;
    }
    queue_->changed_.notify_all();
}

EventQueue::Place::Place(Place&& other) noexcept
    : queue_(std::exchange(other.queue_, nullptr)), number_(other.number_), kind_(other.kind_) {}

EventQueue::Place::~Place() {
    if (queue_ != nullptr) {
        // Its turn passes with nothing done.
        std::unique_lock<std::mutex> lock(queue_->mutex_);
        // The thread never passes a front entry that is not ready, so an abandoned place must
        // still be filled or everything behind it would stay stuck. With mayWait false, the
        // destructor does not wait for the turn to come.
        queue_->Fill(
            lock, number_, kind_, [] {}, false);
    }
}

// thread_ is the last member declared, so the mutex, the queue and the counters exist before Loop
// starts to use them.
EventQueue::EventQueue(std::chrono::milliseconds roomWait)
    : roomWait_(roomWait), thread_([this] { Loop(); }) {}

EventQueue::~EventQueue() {
    Stop();
}

// Call without holding mutex_: the step may call back into the queue. Standard exceptions end
// here, so the callers' bookkeeping after the step still happens and the order moves on.
void EventQueue::RunHere(const Step& step) {
    EventQueue* const outer = std::exchange(runningQueue, this);
    try {
        step();
    } catch (const std::exception& e) {
        LOG(ERROR) << "A step of the notifications' order failed: " << e.what();
    }
    runningQueue = outer;
}

// Light steps running on their callers' threads are not looked at, so several may overlap; callers
// with a heavy step check lightHere_ themselves.
bool EventQueue::NothingBefore(const Queued* queued) const {
    const bool ahead = queued == nullptr ? !queue_.empty() : &queue_.front() != queued;
    return !ahead && !running_ && heavyHere_ == 0;
}

// Claims count like queued steps: with 120 queued and 6 claimed, 2 more fit the bound of 128 and 3
// do not. The bound on ends matters only when a heavy step is asked for.
bool EventQueue::HasRoom(int light, int heavy) const {
    const auto claimed = static_cast<std::size_t>(claimedLight_ + claimedHeavy_);
    if (queue_.size() + claimed + static_cast<std::size_t>(light + heavy) > kMaxWaitingSteps) {
        return false;
    }
    return heavy == 0 || heavy_ + heavyHere_ + claimedHeavy_ + heavy <= kMaxEnds;
}

bool EventQueue::InLibraryNow(const void* library) const {
    return std::any_of(inLibrary_.begin(), inLibrary_.end(),
                       [library](const auto& entry) { return entry.first == library; });
}

void EventQueue::CountInLibrary(const void* library, int change) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto entry = std::find_if(inLibrary_.begin(), inLibrary_.end(),
                                        [library](const auto& counted) { return counted.first == library; });
        if (entry == inLibrary_.end()) {
            inLibrary_.emplace_back(library, change);
        } else if ((entry->second += change) == 0) {
            // Entries at zero are removed because InLibraryNow tests only for presence.
            inLibrary_.erase(entry);
        }
    }
    // Only an entry can end a wait for room; leaving a library makes no waiter's condition true.
    if (change > 0) {
        changed_.notify_all();
    }
}

// The wait releases the lock, so callers must look at the queue's state again afterwards.
// Returning does not promise room: the time may have run out, or the caller may be one that never
// waits.
void EventQueue::WaitForRoom(std::unique_lock<std::mutex>& lock, int light, int heavy) {
    const void* const library = libraryOfThread;
    if (library == nullptr || runningQueue == this) {
        return;
    }
    const auto free = [&] { return stopped_ || HasRoom(light, heavy) || InLibraryNow(library); };
    if (free()) {
        return;
    }
    ++roomWaiters_;
    const bool room = changed_.wait_for(lock, roomWait_, free);
    --roomWaiters_;
    if (!room) {
        LOG(WARNING) << "A library's thread waited " << roomWait_.count()
                     << " ms for room among the queued notifications: its step is queued past the bound";
    }
}

// Logs only when the maximum grows: a backlog of 128 is logged once, and next only at 129.
void EventQueue::NoteBacklog() {
    if (queue_.size() > mostWaiting_) {
        mostWaiting_ = queue_.size();
        if (mostWaiting_ >= kMaxWaitingSteps) {
            LOG(INFO) << "The notifications' backlog reached " << mostWaiting_ << " steps waiting (bound "
                      << kMaxWaitingSteps << ")";
        }
    }
    if (heavy_ + heavyHere_ > mostEnds_) {
        mostEnds_ = heavy_ + heavyHere_;
        if (mostEnds_ >= kMaxEnds) {
            LOG(INFO) << "The notifications' backlog reached " << mostEnds_
                      << " ends of processing queued or under way (bound " << kMaxEnds << ")";
        }
    }
}

// `counted` is true for a place, which got a number in queued_ and so must advance done_. A step
// straight from Run has no number, and counting it would let waiters go too early.
void EventQueue::RunAtOnce(std::unique_lock<std::mutex>& lock, const Step& step, Kind kind, bool counted) {
    int& here = kind == Light ? lightHere_ : heavyHere_;
    ++here;
    lock.unlock();
    RunHere(step);
    lock.lock();
    // Must come before the wait below: while the count is up, the thread starts nothing, and the
    // steps waited for would never run.
    --here;
    if (counted) {
        ++done_;
    }
    changed_.notify_all();
    if (kind == Heavy) {
        const uint64_t behind = queued_;
        changed_.wait(lock, [&] { return done_ >= behind; });
    }
}

void EventQueue::Run(Step step, Kind kind, bool mayWait) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto atOnce = [&] {
        return NothingBefore(nullptr) && (kind == Light || (mayWait && lightHere_ == 0));
    };
    if (!stopped_ && runningQueue != this && !atOnce()) {
        WaitForRoom(lock, kind == Light ? 1 : 0, kind == Heavy ? 1 : 0);
    }
    // Checked after the wait for room, during which the queue may have stopped or emptied.
    if (stopped_ || runningQueue == this) {
        lock.unlock();
        RunHere(step);
        return;
    }
    if (atOnce()) {
        RunAtOnce(lock, step, kind, false);
        return;
    }
    // Read before this step is added to heavy_, or a heavy step would take itself for an earlier
    // one and never be waited for.
    const bool heavyBefore = heavy_ != 0 || heavyHere_ != 0;
    if (kind == Heavy) {
        ++heavy_;
    }
    const bool waits = mayWait && !heavyBefore;
    auto ran = waits ? std::make_shared<Ran>() : nullptr;
    queue_.push_back(Queued{++queued_, kind, true, std::move(step), ran});
    NoteBacklog();
    changed_.notify_all();
    if (waits) {
        WaitForRan(lock, *ran, kind);
    }
}

EventQueue::Room EventQueue::MakeRoom(int light, int heavy) {
    if (light == 0 && heavy == 0) {
        return Room();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopped_ || runningQueue == this) {
        return Room();  // its steps run at once
    }
    WaitForRoom(lock, light, heavy);
    // Claimed even if the wait timed out, so the claims can exceed the bound.
    claimedLight_ += light;
    claimedHeavy_ += heavy;
    return Room(this, light, heavy);
}

// The claim becomes a queue entry under one lock, so the backlog's total stays the same. An empty
// or used-up room still yields a place, past the bound if need be.
EventQueue::Place EventQueue::TakePlace(Room& room, Kind kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (room.queue_ == this) {
        int& left = kind == Light ? room.light_ : room.heavy_;
        if (left > 0) {
            --left;
            --(kind == Light ? claimedLight_ : claimedHeavy_);
        }
    }
    if (stopped_ || runningQueue == this) {
        return Place();
    }
    if (kind == Heavy) {
        ++heavy_;
    }
    queue_.push_back(Queued{++queued_, kind, false, nullptr, nullptr});
    NoteBacklog();
    return Place(this, queued_, kind);
}

void EventQueue::Run(Place place, Step step, bool mayWait) {
    if (place.queue_ == nullptr) {
        RunHere(step);
        return;
    }
    // Disarms the place, whose destructor would otherwise fill the same number a second time on
    // return.
    place.queue_ = nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    Fill(lock, place.number_, place.kind_, std::move(step), mayWait);
}

std::deque<EventQueue::Queued>::iterator EventQueue::Find(uint64_t number) {
    // Places are filled soon after they are taken: look from the back.
    auto entry = queue_.end();
    while (entry != queue_.begin()) {
        --entry;
        if (entry->number == number) {
            return entry;
        }
    }
    return queue_.end();
}

// The entry is sure to be there: the thread leaves unready entries alone, and each place is filled
// once, by Run or by its destructor.
void EventQueue::Fill(std::unique_lock<std::mutex>& lock, uint64_t number, Kind kind, Step step,
                      bool mayWait) {
    const auto entry = Find(number);
    if (entry == queue_.begin() && NothingBefore(&*entry) &&
        (kind == Light || (mayWait && lightHere_ == 0))) {
        // Its turn has come: the caller runs it, and the thread starts nothing behind it meanwhile.
        queue_.pop_front();
        if (kind == Heavy) {
            // RunAtOnce counts the step in heavyHere_ instead; the lock is held across both, so
            // nobody sees it missing or doubled.
            --heavy_;
        }
        RunAtOnce(lock, step, kind, true);
        return;
    }
    // heavy_ would not do here, as it includes this step and those behind it. With light 5, heavy
    // 6 and light 7 queued, the caller of 5 may wait and the caller of 7 may not.
    bool heavyBefore = runningHeavy_ || heavyHere_ != 0;
    for (auto ahead = queue_.begin(); ahead != entry && !heavyBefore; ++ahead) {
        heavyBefore = ahead->kind == Heavy;
    }
    const bool waits = mayWait && !heavyBefore;
    auto ran = waits ? std::make_shared<Ran>() : nullptr;
    entry->step = std::move(step);
    entry->ready = true;
    entry->ran = ran;
    changed_.notify_all();
    if (waits) {
        WaitForRan(lock, *ran, kind);
    }
}

// If heavy step 7 queued 8 and 9 while it ran, queuedBy is 9 and the caller returns once done_
// reaches 9. Steps queued later do not prolong the wait.
void EventQueue::WaitForRan(std::unique_lock<std::mutex>& lock, const Ran& ran, Kind kind) {
    changed_.wait(lock, [&] { return ran.done; });
    if (kind == Heavy) {
        const uint64_t behind = ran.queuedBy;
        changed_.wait(lock, [&] { return done_ >= behind; });
    }
}

void EventQueue::WaitForQueued() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (runningQueue == this) {
        return;  // a step waiting for the steps behind it would never end
    }
    // Taken once, so steps queued during the wait do not extend it.
    const uint64_t last = queued_;
    changed_.wait(lock, [&] { return done_ >= last; });
}

// Only asks for the end: Loop first empties the queue, so a place neither filled nor dropped keeps
// this waiting. A second call finds nothing to join, and a step on the queue's own thread cannot
// join itself.
void EventQueue::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void EventQueue::Loop() {
    runningQueue = this;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Each wait in this loop goes back to the top, so a wakeup meant for someone else just
        // leads to another look.
        if (queue_.empty()) {
            if (stopping_) {
                // Everything queued has run: later steps run on their callers' threads.
                stopped_ = true;
                changed_.notify_all();
                return;
            }
            changed_.wait(lock);
            continue;
        }
        // A place whose step is not handed over yet, or a step running at once on its caller's
        // thread (which came before everything queued), holds the front back.
        if (!queue_.front().ready || lightHere_ != 0 || heavyHere_ != 0) {
            ++heldBack_;
            changed_.wait(lock);
            continue;
        }
        // Moved out before unlocking, since others change the queue while the step runs.
        Queued next = std::move(queue_.front());
        queue_.pop_front();
        running_ = true;
        runningHeavy_ = next.kind == Heavy;
        // A library's thread waiting for room may queue while this one runs.
        changed_.notify_all();
        lock.unlock();
        RunHere(next.step);
        lock.lock();
        running_ = false;
        runningHeavy_ = false;
        ++done_;
        if (next.kind == Heavy) {
            // Lowered only now, so an end under way still counts against kMaxEnds.
            --heavy_;
        }
        if (next.ran) {
            next.ran->done = true;
            next.ran->queuedBy = queued_;
        }
        changed_.notify_all();
    }
}

}  // namespace paravon
