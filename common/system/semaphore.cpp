// Named System V semaphores. Sets are created readable and writable by their owner only. Both lock
// and unlock carry SEM_UNDO, so the kernel's undo record of a process matches what it still holds
// and a process that dies gives back exactly its held units.
#include "common/system/semaphore.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/ipc.h>
#include <sys/sem.h>

namespace common::sync {

namespace {

constexpr int kPermissions = 0600;

// The fourth argument of semctl, which the caller has to declare.
union SemaphoreArgument {
    int val;
    semid_ds* buf;
    unsigned short* array;
};

int setValue(int id, int value) {
    SemaphoreArgument argument{};
    argument.val = value;
    return semctl(id, 0, SETVAL, argument);
}

bool changeBy(std::int64_t id, short delta, short flags) {
    sembuf operation{};
    operation.sem_num = 0;
    operation.sem_op = delta;
    operation.sem_flg = flags;
    return semop(static_cast<int>(id), &operation, 1) == 0;
}

std::uint64_t loadLittleEndian(const unsigned char* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = count; i > 0; --i) {
        value = (value << 8) | bytes[i - 1];
    }
    return value;
}

}  // namespace

int details::semaphoreKey(std::string_view name) {
    constexpr std::uint64_t m = 0xc6a4a7935bd1e995ULL;
    constexpr std::uint64_t seed = 0xc70f6907ULL;
    const auto mix = [](std::uint64_t v) { return v ^ (v >> 47); };
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
    const std::size_t length = name.size();

    std::uint64_t h = seed ^ (length * m);
    const std::size_t whole = length & ~std::size_t{7};
    for (std::size_t i = 0; i < whole; i += 8) {
        h = (h ^ (mix(loadLittleEndian(bytes + i, 8) * m) * m)) * m;
    }
    if (length != whole) {
        h = (h ^ loadLittleEndian(bytes + whole, length - whole)) * m;
    }
    h = mix(mix(h) * m);
    return static_cast<int>(static_cast<std::uint32_t>(h));
}

int getExistingSemaphore(int key) {
    return semget(key, 1, kPermissions);
}

int createSemaphore(int key, int value) {
    const int id = semget(key, 1, IPC_CREAT | IPC_EXCL | kPermissions);
    if (id < 0) {
        return -1;
    }
    if (setValue(id, value) != 0) {
        throw std::runtime_error("Failed to SETVAL semaphore");
    }
    return id;
}

semaphore::semaphore(int value, const char* name) {
    init(value, name);
}

semaphore::~semaphore() {
    while (held_ != 0) {
        release();
    }
    if (id_ >= 0) {
        semctl(static_cast<int>(id_), 0, IPC_RMID);
    }
}

void semaphore::init(int value, const char* name) {
    if (id_ >= 0) {
        return;
    }
    const int key = details::semaphoreKey(name);
    int id = getExistingSemaphore(key);
    if (id < 0) {
        id = semget(key, 1, IPC_CREAT | IPC_EXCL | kPermissions);
        if (id < 0 && errno == EEXIST) {
            // Another process created it between our two calls: attach to theirs.
            id = getExistingSemaphore(key);
            if (id >= 0) {
                id_ = id;
                return;
            }
        }
        if (id < 0) {
            throw std::runtime_error("Failed to get or create sempaphore");
        }
        if (setValue(id, value) != 0) {
            throw std::runtime_error("Failed to SETVAL semaphore");
        }
    }
    id_ = id;
}

bool semaphore::lock() {
    if (id_ < 0 || !changeBy(id_, -1, SEM_UNDO | IPC_NOWAIT)) {
        return false;
    }
    ++held_;
    return true;
}

void semaphore::unlock() {
    if (held_ != 0) {
        release();
    }
}

void semaphore::release() {
    changeBy(id_, +1, SEM_UNDO);
    --held_;
}

std::string semaphore::trimName(const std::string& name) {
    return name;
}

}  // namespace common::sync
