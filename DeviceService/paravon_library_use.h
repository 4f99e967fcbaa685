// How the service's threads share the two vendor libraries: the order of every lock of the service,
// and LibraryUse, the gate through which an adapter enters its library. Read the order before adding
// a lock, or a call into a library, anywhere in the service.
//
// The locks, outermost first. A thread takes them in this order only; it never waits for an outer
// lock while it holds an inner one.
//   1. Lifecycle. ParavonRFID::lifecycleMutex_ (recursive) serialises loading, binding, connecting,
//      disconnecting and the settings commands of the RFID side between the request thread and the
//      worker that disconnects a lost reader; held across calls into the RFID library. The optical
//      side has none: only the request thread loads, connects and disconnects it.
//   2. Library use, of one library at a time: ParavonOptical::LibraryCall (a LibraryUse) and
//      ParavonRFID::LibraryCall (its libraryMutex_). Held shared across every call into the library
//      and every read of what it handed out; sole while binding, unbinding, freeing or dropping
//      results. A thread that holds one library's use never asks for the other's.
//   3. One walk over a library record whose list index the walk writes, taken inside a shared use
//      of that record's library and held across the library's calls of the walk (no callback takes
//      it); only the file queue's leaf is taken under it: ParavonRFID::chipImagesMutex_ (the chip
//      images' record) and ParavonOptical::graphicsWalkMutex_ (a graphics result's record, which the
//      end of processing's save, a client's graphic field and a client's list lookup all reach).
//   4. Leaves: each is held for one short step, takes no other lock but the logger's, and is never
//      held while calling into a library. ParavonOptical::resultsMutex_ (its result lists, the records
//      it handed out and their generation), the optical callbacks' count, ParavonRFID::taskMutex_ (the
//      queue of chip readings, the task thread's turns, the cancels in flight and the worker's
//      errands: the task thread holds no lock while the library reads the chip),
//      Paravon::stateMutex_ (the processing states), EventQueue::mutex_ (the steps of the
//      notifications' order and its backlog: never held while one runs; the one leaf taken under
//      another: a report takes its steps' turns in the order under Paravon::stateMutex_, with the
//      decision they belong to, so those two nest in that order only; a step's thread also takes it
//      as it enters a library, before the library's gate), IpcPushSocket::mutex_ (one whole
//      notification: the send and the wait for the client's acknowledgement),
//      ParavonFileWriter::mutex_ (the file queue), Property::mutex_ (one setting's stored value),
//      ParavonOptical::analysisMutex_ (the analyses handed to its analysis thread),
//      ParavonRFID::errorCodesMutex_, and the mutex inside each LibraryUse.
//
// A vendor library may hold locks of its own while it calls back and while it answers a call, so a
// callback, and everything the dispatcher does from one (notifications, processing states, the
// results folder), waits for leaves only, and for the client's acknowledgement of a notification.
// The end of a processing does more: it saves the result files from both libraries' results, waits
// until the file writer has written them, announces the end and runs the lexical analysis, waiting
// for the libraries' uses (the analysis for the recognition library's sole use). A callback thread
// never does that work, nor drops it: it hands the end to the dispatcher's notifications' order
// (paravon::EventQueue, paravon_event_queue.h), whose thread runs it in turn, and goes on. Until that
// end is done, every notification, results-folder start and end queues behind it, so the client
// hears of each document in order: its results, then its end once its files are on disk, then the
// next document's start. A report's steps take their turns with its decision, under the state lock,
// so a report decided later on another thread (an optical start after a chip reading ended the
// document, say) comes after them however soon its thread hands its own over; a start's results
// folder is readied in the turn of the state it belongs to. A thread that may wait (the request
// thread, the chip task; it holds no use) runs an end itself when nothing waits before it, and waits
// for what queued behind it meanwhile.
// The backlog behind the step under way is bounded, as the client's pace once bounded the library's
// threads: EventQueue::kMaxWaitingSteps (128) steps waiting, and EventQueue::kMaxEnds (2) ends of
// processing queued or under way. 128 holds the notifications of a few documents (a document has some
// 20 to 40) and takes a prompt client well under a second, so only a client that falls behind
// slows a library; an end may hold the order for as long as the client takes to acknowledge
// "OnProcessingFinished&", so two of them bound what a request that waits for the queued steps
// ("Connect", "Disconnect", "GetImages", "DoProcessImages") waits for to two such ends and the 128
// short steps, each of them an acknowledgement of the client's in turn. A library's thread (one of
// its callbacks, or the RFID task thread that runs its readings: EventQueue::LibraryThread) that
// finds the backlog full waits for room, but never without
// end: at most the notification timeout (10 s), after which its step is queued past the bound (and
// logged), and not at all while a step under way is in that library or waits to enter it (each
// LibraryCall marks that: EventQueue::InLibrary), since the library may hold a lock of its own around
// the very callback that would wait; such a step goes in past the bound. The backlog's greatest size at
// or past a bound is logged. A report claims its room without the state lock, which no wait may
// hold, and claims room for an end only when it ends the document: behind a slow client, a report
// that ends nothing (an optical end during a chip reading, say) never waits. The service's own
// threads never wait for room: they add one report's steps at a time, and a step may be waiting for
// them. Nothing is dropped; every notification reaches the client
// in order.
// The other hand-overs between threads are bounded too, each waiting for room at most the
// notification timeout (10 s) and never under a lock but its own leaf: ParavonFileWriter (1024 files
// and 64 MiB waiting; then the file is queued past the bounds, logged), ParavonOptical's analyses (8
// waiting; then queued past the bound, logged; no wait at all while the thread holds the library's
// use) and ParavonRFID's chip readings (16 waiting behind the one under way; then the reading is
// refused as one that cannot run, 0x80010002, logged).
// An end leaves out only the files of results that were dropped after it was reported (a newer
// processing, "ClearResults", "Disconnect": the results' generation), and logs which dropped them.
// A LibraryUse refuses a callback thread rather than let it wait for a sole use; what a callback
// reaches then answers as for a library being freed, and the lexical analysis asked for there goes,
// with a copy of what it reads, to the optical adapter's own thread. The one wait beyond the leaves:
// the end of processing takes the RFID library's use (shared) for the chip's images and texts while
// it holds no use of the recognition library; no thread that holds the RFID use waits for the
// recognition library or for an end of processing, so that wait ends. The dispatcher, going away,
// stops the recognition library's callbacks, then disconnects the RFID side, so that the chip task has
// ended (its last end done in the order, with both adapters in place), then stops the end's thread,
// and only then lets the RFID adapter go.
#pragma once

#include <condition_variable>
#include <mutex>

namespace paravon {

// A library's gate: any number of threads use the library at once (shared), or one thread alone
// (sole), while the others wait. A thread's uses nest: one that already uses the gate uses it again
// without waiting, and it must never ask for sole use while it holds a shared one.
class LibraryUse {
public:
    enum Kind { Shared, Sole };

    LibraryUse() = default;
    LibraryUse(const LibraryUse&) = delete;
    LibraryUse& operator=(const LibraryUse&) = delete;

    // One use by the calling thread, for the object's lifetime. Waits for a sole use of another thread
    // to end, except on a library's callback thread, where it is refused at once instead; a call
    // nested in a refused one is refused too.
    class Call {
    public:
        explicit Call(LibraryUse& gate, Kind kind = Shared);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

        // False when refused: the library and what it handed out must not be touched.
        explicit operator bool() const { return granted_; }

    private:
        friend class LibraryUse;

        LibraryUse& gate_;
        const Kind kind_;
        // This thread's call that was innermost before this one.
        const Call* const outer_;
        bool granted_ = false;
        // Whether this call took the gate, rather than nesting in a call that did.
        bool taken_ = false;
    };

    // Whether the calling thread holds a use of the gate that was not refused: what the library
    // handed out stays in place meanwhile.
    bool HeldHere() const;

    // Whether the calling thread may wait for a sole use of this gate: it is no library's callback
    // thread and holds no use of the gate already (a processing command that calls back on the
    // thread that sent it, say).
    bool MayWaitForSole() const;

    // Whether the calling thread may wait for work that enters a library: it is no library's callback
    // thread and holds no use of any gate.
    static bool MayWaitHere();

    // Marks the calling thread, for the object's lifetime, as inside a callback of a vendor library,
    // which may hold locks of its own meanwhile.
    class Callback {
    public:
        Callback();
        ~Callback();
        Callback(const Callback&) = delete;
        Callback& operator=(const Callback&) = delete;
    };

private:
    // Takes the gate for `kind`, waiting or not; false when not waiting and the gate is taken.
    bool Take(Kind kind, bool wait);
    void Give(Kind kind);

    // Guards shared_ and sole_; `changed_` wakes the threads waiting for them.
    std::mutex mutex_;
    std::condition_variable changed_;
    int shared_ = 0;
    // A thread holds the sole use or waits for the shared ones to end: new uses wait.
    bool sole_ = false;
};

}  // namespace paravon
