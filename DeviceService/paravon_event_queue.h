// The order in which the client hears of its documents, and the service's thread that ends a
// processing whose end was reported where no waiting is allowed (a library's callback thread, which
// the library may hold locks of its own on). Notifications, the results folder made ready at a start
// and the ends of processings run one after another in the order they came.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "common/async/jthread.h"

namespace paravon {

class EventQueue {
public:
    using Step = std::function<void()>;
    // A light step pushes a notification or readies the results folder: it never enters a library.
    // A heavy one ends a processing: it reads the libraries' results, waiting for their uses.
    enum Kind { Light, Heavy };

    // The backlog behind a step under way (see paravon_library_use.h for the figures' reasons): at
    // most this many steps wait for their turn, and at most this many ends of processing are queued
    // or under way, before a library's thread that hands over another waits for room.
    static constexpr std::size_t kMaxWaitingSteps = 128;
    static constexpr int kMaxEnds = 2;

    // Starts the queue's thread. A library's thread waits at most `roomWait` for room in the backlog,
    // then queues its step anyway.
    explicit EventQueue(std::chrono::milliseconds roomWait = std::chrono::seconds(10));
    // Runs what is queued, then ends the thread.
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Marks the calling thread, for the object's lifetime, as one of a library's (inside one of its
    // callbacks, or a thread of the adapter's that runs the library's work), the library known by
    // the address of its gate. Only such a thread waits for room when the backlog is full: the
    // service's own threads add one report's steps at a time, and a step may be waiting for them.
    class LibraryThread {
    public:
        explicit LibraryThread(const void* library);
        ~LibraryThread();
        LibraryThread(const LibraryThread&) = delete;
        LibraryThread& operator=(const LibraryThread&) = delete;

    private:
        const void* const outer_;
    };

    // Marks, for the object's lifetime, that the calling thread enters the library known by the
    // address of its gate (from before it waits for the gate until it has let go of it). While a
    // thread that runs one of a queue's steps is in a library, that library's threads wait for no
    // room in the queue: the library may hold a lock of its own around the very callback that would
    // wait, and the step then waits for that lock.
    class InLibrary {
    public:
        explicit InLibrary(const void* library);
        ~InLibrary();
        InLibrary(const InLibrary&) = delete;
        InLibrary& operator=(const InLibrary&) = delete;

    private:
        const void* const library_;
        const InLibrary* const outer_;
        // The queue this entry is counted in, when the thread ran one of its steps at the time.
        EventQueue* queue_ = nullptr;
    };

    // Room in the backlog for steps not decided yet, claimed ahead of a decision made under a lock of
    // the caller's (which must not be held while waiting for room); what is not taken is given back.
    class Room {
    public:
        Room() = default;
        Room(Room&& other) noexcept;
        Room& operator=(Room&& other) = delete;
        ~Room();

    private:
        friend class EventQueue;
        Room(EventQueue* queue, int light, int heavy) : queue_(queue), light_(light), heavy_(heavy) {}

        EventQueue* queue_ = nullptr;
        int light_ = 0;
        int heavy_ = 0;
    };

    // A step's turn in the order, taken when the step was decided; the step itself is handed over
    // with Run. Steps handed over after the place was taken run after it, whenever it is filled. A
    // place dropped without a step runs nothing in its turn.
    class Place {
    public:
        Place() = default;
        Place(Place&& other) noexcept;
        Place& operator=(Place&& other) = delete;
        ~Place();

    private:
        friend class EventQueue;
        Place(EventQueue* queue, uint64_t number, Kind kind) : queue_(queue), number_(number), kind_(kind) {}

        // Empty for a step that runs at once on its caller (the queue has stopped, or the caller
        // runs one of its steps).
        EventQueue* queue_ = nullptr;
        uint64_t number_ = 0;
        Kind kind_ = Light;
    };

    // Runs `step` after every step that came before it. With nothing before it, a light step runs at
    // once on the calling thread, and so does a heavy one when the caller `mayWait`. Otherwise the
    // step runs on the queue's thread, and the caller, when `mayWait`, waits for it, unless an end of
    // processing came before it: that one may be waiting for this very caller (a library's thread
    // that it waits for, or that holds a lock of the library's own). The caller of a heavy step that
    // it waits for also waits for what came behind the step while it ran (a document that the end's
    // work started, say). Steps that a step runs run at once. A library's thread that finds the
    // backlog full first waits for room (see Room).
    void Run(Step step, Kind kind, bool mayWait);

    // Claims room for up to `light` light and `heavy` heavy steps. A library's thread (LibraryThread)
    // that finds the backlog full waits for room: until there is some, until a step under way enters
    // its library, or at most the queue's `roomWait`; any other caller gets it at once.
    Room MakeRoom(int light, int heavy);
    // Takes the next turn in the order for a step of `kind`, out of `room`; never waits, so it may be
    // called under the lock that makes the decision the step belongs to.
    Place TakePlace(Room& room, Kind kind);
    // Hands over the step of `place`, which then runs in that turn; as the other Run otherwise.
    void Run(Place place, Step step, bool mayWait);

    // Waits until every step queued so far has run. Only for a thread that holds no use of a library
    // and that no step waits for: the request thread between two requests.
    void WaitForQueued();

    // Runs what is queued and ends the thread; from then on every step runs at once on its caller's
    // thread.
    void Stop();

private:
    // Tests look at the backlog and at what the thread found.
    friend struct EventQueueInspector;

    // What a waiting caller learns when its step has run: how many steps had been queued by then.
    struct Ran {
        bool done = false;
        uint64_t queuedBy = 0;
    };
    struct Queued {
        uint64_t number;
        Kind kind;
        // False while the place is taken and its step not handed over yet.
        bool ready;
        Step step;
        std::shared_ptr<Ran> ran;
    };

    void Loop();
    // Runs the step as one of this queue's: steps it runs run at once.
    void RunHere(const Step& step);
    // Whether nothing waits before a step at the front of the queue (or at its back when `queued` is
    // null), so that it may run at once.
    bool NothingBefore(const Queued* queued) const;
    // Whether the backlog has room for `light` and `heavy` more steps beside those claimed.
    bool HasRoom(int light, int heavy) const;
    // Waits for room as MakeRoom says, with `lock` held on `mutex_`.
    void WaitForRoom(std::unique_lock<std::mutex>& lock, int light, int heavy);
    // The entry of `number`, which is queued.
    std::deque<Queued>::iterator Find(uint64_t number);
    // Hands over the step of the place `number` (or runs it), with `lock` held on `mutex_`.
    void Fill(std::unique_lock<std::mutex>& lock, uint64_t number, Kind kind, Step step, bool mayWait);
    // Waits, with `lock` held on `mutex_`, until the step `ran` stands for has run; for a heavy one
    // also for what came behind it while it ran.
    void WaitForRan(std::unique_lock<std::mutex>& lock, const Ran& ran, Kind kind);
    // Runs `step` at once on the calling thread as the next in the order, with `lock` held on
    // `mutex_`; a heavy one's caller then waits for what came behind it meanwhile.
    void RunAtOnce(std::unique_lock<std::mutex>& lock, const Step& step, Kind kind, bool counted);
    // Notes the backlog's size after a step was queued, and logs a new greatest backlog at or past
    // the bound.
    void NoteBacklog();
    // Counts a thread running one of this queue's steps into (`change` 1) or out of (-1) `library`.
    void CountInLibrary(const void* library, int change);
    bool InLibraryNow(const void* library) const;

    const std::chrono::milliseconds roomWait_;
    // Guards everything below; `changed_` wakes the thread and the waiting callers.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Queued> queue_;
    // Steps queued (places included), and those of them that have run, in their order.
    uint64_t queued_ = 0;
    uint64_t done_ = 0;
    // Heavy steps queued (places included) or running on the thread.
    int heavy_ = 0;
    // Room claimed and not yet taken.
    int claimedLight_ = 0;
    int claimedHeavy_ = 0;
    // Steps running at once on their callers' threads: the thread starts none meanwhile.
    int lightHere_ = 0;
    int heavyHere_ = 0;
    bool running_ = false;
    bool runningHeavy_ = false;
    bool stopping_ = false;
    bool stopped_ = false;
    // The libraries that threads running this queue's steps are in, each with how many such threads.
    std::vector<std::pair<const void*, int>> inLibrary_;
    // The greatest backlog so far: steps waiting, and ends queued or under way.
    std::size_t mostWaiting_ = 0;
    int mostEnds_ = 0;
    // Callers waiting for room now, and how often the thread found a step at the front that it could
    // not start yet.
    int roomWaiters_ = 0;
    uint64_t heldBack_ = 0;
    common::async::jthread thread_;
};

}  // namespace paravon
