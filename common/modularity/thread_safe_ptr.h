// A shared object paired with a shared mutex: every access through the pointer holds the mutex for
// the length of the full expression. The module bus keeps its maps in such pointers; copies share
// both the object and the mutex.
#pragma once

#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace common {

template <class T, class Mutex = std::recursive_mutex, class Lock = std::unique_lock<Mutex>,
          class ConstLock = Lock>
class threadSafe_ptr {
public:
    // Holds the lock while it lives and gives access to the object. `operator->` of the pointer
    // hands out a temporary one, so the lock ends with the full expression; `lock()` hands out one
    // that can be kept for several statements.
    template <class Object, class Holder>
    class locked {
    public:
        locked(Object* object, Mutex& mutex) : lock_(mutex), object_(object) {}

        Object* operator->() const { return object_; }
        Object& operator*() const { return *object_; }

    private:
        Holder lock_;
        Object* object_;
    };

    // Builds the object from `args` and a new mutex.
    template <class... A>
    requires(!(sizeof...(A) == 1 && (std::is_same_v<std::remove_cvref_t<A>, threadSafe_ptr> &&
                                     ...))) explicit threadSafe_ptr(A&&... args)
        : object_(std::make_shared<T>(std::forward<A>(args)...)), mutex_(std::make_shared<Mutex>()) {}

    // Non-const access takes `Lock`, const access `ConstLock`.
    locked<T, Lock> operator->() { return lock(); }
    locked<const T, ConstLock> operator->() const { return lock(); }
    locked<T, Lock> lock() { return locked<T, Lock>(object_.get(), *mutex_); }
    locked<const T, ConstLock> lock() const { return locked<const T, ConstLock>(object_.get(), *mutex_); }

    // The mutex, for `lock_timed_any` and for callers that hold it over several accesses.
    Mutex& mutex() const { return *mutex_; }

private:
    // Declared in this order so that destruction lets go of the mutex before the object.
    std::shared_ptr<T> object_;
    std::shared_ptr<Mutex> mutex_;
};

}  // namespace common
