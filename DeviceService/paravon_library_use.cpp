// The gate of a vendor library (see paravon_library_use.h): each thread keeps its calls as a chain
// from the innermost outwards, so a nested call finds the one that took the gate, and callback threads
// are counted, so that their calls never wait.
#include "DeviceService/paravon_library_use.h"

#include <cstdio>
#include <cstdlib>

namespace paravon {
namespace {

struct ThreadState {
    const LibraryUse::Call* innermost = nullptr;
    int callbacks = 0;
};

ThreadState& thisThread() {
    static thread_local ThreadState state;
    return state;
}

}  // namespace

LibraryUse::Call::Call(LibraryUse& gate, Kind kind)
    : gate_(gate), kind_(kind), outer_(thisThread().innermost) {
    thisThread().innermost = this;
    for (const Call* call = outer_; call != nullptr; call = call->outer_) {
        if (&call->gate_ != &gate_) {
            continue;
        }
        if (call->granted_ && call->kind_ == Shared && kind_ == Sole) {
            // Waiting for the shared uses to end would wait for this very thread.
            std::fputs("paravon: a thread asked for sole use of a library it uses shared\n", stderr);
            std::abort();
        }
        granted_ = call->granted_;
        return;
    }
    granted_ = gate_.Take(kind_, thisThread().callbacks == 0);
    taken_ = granted_;
}

LibraryUse::Call::~Call() {
    thisThread().innermost = outer_;
    if (taken_) {
        gate_.Give(kind_);
    }
}

bool LibraryUse::HeldHere() const {
    for (const Call* call = thisThread().innermost; call != nullptr; call = call->outer_) {
        if (&call->gate_ == this) {
            return call->granted_;
        }
    }
    return false;
}

bool LibraryUse::MayWaitForSole() const {
    if (thisThread().callbacks != 0) {
        return false;
    }
    for (const Call* call = thisThread().innermost; call != nullptr; call = call->outer_) {
        if (&call->gate_ == this) {
            return false;
        }
    }
    return true;
}

bool LibraryUse::MayWaitHere() {
    return thisThread().callbacks == 0 && thisThread().innermost == nullptr;
}

LibraryUse::Callback::Callback() {
    ++thisThread().callbacks;
}

LibraryUse::Callback::~Callback() {
    --thisThread().callbacks;
}

bool LibraryUse::Take(Kind kind, bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!wait && (sole_ || (kind == Sole && shared_ != 0))) {
        return false;
    }
    changed_.wait(lock, [this] { return !sole_; });
    if (kind == Shared) {
        ++shared_;
        return true;
    }
    sole_ = true;
    changed_.wait(lock, [this] { return shared_ == 0; });
    return true;
}

void LibraryUse::Give(Kind kind) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (kind == Sole) {
            sole_ = false;
        } else {
            --shared_;
        }
    }
    changed_.notify_all();
}

}  // namespace paravon
