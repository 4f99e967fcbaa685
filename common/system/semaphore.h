// A counting semaphore shared between processes and found by name: the name is hashed into a
// System V IPC key; the first process creates the set with its initial value, later ones attach.
// Locking never waits. The object that goes away gives back what it holds and removes the set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace common::sync {

class semaphore {
public:
    semaphore() = default;
    // Throws std::runtime_error when the set can be neither found nor created and initialised.
    semaphore(int value, const char* name);
    ~semaphore();

    semaphore(const semaphore&) = delete;
    semaphore& operator=(const semaphore&) = delete;

    // Attaches to the set of `name` (keeping its current value) or creates it with `value`.
    // Does nothing on an object that already holds a set.
    void init(int value, const char* name);
    // Takes one unit without waiting; false when none is free or the object holds no set.
    bool lock();
    // Gives back one unit taken by lock(); nothing when this object holds none.
    void unlock();

    static std::string trimName(const std::string& name);

private:
    void release();

    std::int64_t id_ = -1;    // set id from semget; -1 until init succeeds (0 is a valid id)
    std::uint64_t held_ = 0;  // successful lock() calls not yet matched by unlock()
};

// The id of the set with this key, or -1 when there is none (or access is refused).
int getExistingSemaphore(int key);
// Creates a one-semaphore set with this key and value; -1 when a set with the key exists.
// Throws std::runtime_error when the value cannot be set.
int createSemaphore(int key, int value);

namespace details {
// The IPC key of a semaphore name: the low 32 bits of the 64-bit MurmurHash2 (MurmurHash64A) of the
// name's bytes with the seed 0xc70f6907, the same value libstdc++'s std::hash<std::string> gives, but
// fixed here so keys never change with the standard library.
int semaphoreKey(std::string_view name);
}  // namespace details

}  // namespace common::sync
