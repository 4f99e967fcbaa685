// Tests of the named System V semaphores: the key of a name (against libstdc++'s string hash and
// ipcs(1)), the owner-only rights, non-blocking locks across two processes, and the kernel's undo
// record after a process dies. Every set a test makes is removed by the objects' destructors.
#include "common/system/semaphore.h"

#include <functional>
#include <sstream>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/system/run_command.h"

namespace {

using common::sync::semaphore;
using common::sync::details::semaphoreKey;

// A name no other test process uses.
std::string uniqueName(const char* what) {
    return fmt::format("paravon-test-{}-{}", ::getpid(), what);
}

int valueOf(int id) {
    return semctl(id, 0, GETVAL);
}

// The ipcs(1) line of the set with this key, or an empty text.
std::string ipcsLine(int key, bool* ok) {
    const std::string listing = paravon_test::runCommand("ipcs -s", ok);
    const std::string wanted = fmt::format("0x{:08x}", static_cast<unsigned>(key));
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(wanted, 0) == 0) {
            return line;
        }
    }
    return {};
}

TEST(SemaphoreKey, IsTheStandardStringHash) {
    EXPECT_EQ(semaphoreKey("abc"), static_cast<int>(0xED3DBA39u));
    EXPECT_EQ(semaphoreKey("abc"), -314721735);
    // Every tail length and several whole blocks, against libstdc++'s own std::hash<std::string>.
    std::string name;
    for (int length = 0; length <= 40; ++length) {
        SCOPED_TRACE(name);
        EXPECT_EQ(semaphoreKey(name),
                  static_cast<int>(static_cast<std::uint32_t>(std::hash<std::string>{}(name))));
        name.push_back(static_cast<char>('!' + length * 7 % 90));
    }
    EXPECT_EQ(semaphore::trimName(" a "), " a ");
}

// The set of a name of this process's own: the key "abc" gives (SemaphoreKey above) is one for the
// whole machine, and another test run may hold a set under it at the same moment.
TEST(Semaphore, ANamedSetIsListedByIpcsWithOwnerOnlyRights) {
    const std::string name = uniqueName("listed");
    const int key = semaphoreKey(name);
    const std::string keyText = fmt::format("0x{:08x}", static_cast<unsigned>(key));
    bool ok = false;
    {
        semaphore named(1, name.c_str());
        const std::string line = ipcsLine(key, &ok);
        if (!ok) {
            GTEST_SKIP() << "ipcs is not available";
        }
        ASSERT_FALSE(line.empty()) << "no set with key " << keyText;
        std::istringstream fields(line);
        std::string listedKey, id, owner, perms, nsems;
        fields >> listedKey >> id >> owner >> perms >> nsems;
        EXPECT_EQ(listedKey, keyText);
        EXPECT_EQ(perms, "600");
        EXPECT_EQ(nsems, "1");
        EXPECT_EQ(common::sync::getExistingSemaphore(key), std::stoi(id));
    }
    EXPECT_EQ(ipcsLine(key, &ok), "");
    EXPECT_EQ(common::sync::getExistingSemaphore(key), -1);
}

TEST(Semaphore, CountsAndNeverWaits) {
    semaphore uninitialised;
    EXPECT_FALSE(uninitialised.lock());
    uninitialised.unlock();

    const std::string name = uniqueName("count");
    const int key = semaphoreKey(name);
    {
        semaphore three(3, name.c_str());
        const int id = common::sync::getExistingSemaphore(key);
        ASSERT_GE(id, 0);
        semid_ds info{};
        ASSERT_EQ(semctl(id, 0, IPC_STAT, &info), 0);
        EXPECT_EQ(info.sem_perm.mode & 0777, 0600u);
        EXPECT_EQ(info.sem_nsems, 1u);

        three.unlock();  // nothing held: no change
        EXPECT_EQ(valueOf(id), 3);
        EXPECT_TRUE(three.lock());
        EXPECT_TRUE(three.lock());
        EXPECT_TRUE(three.lock());
        EXPECT_FALSE(three.lock());
        EXPECT_EQ(valueOf(id), 0);
        three.unlock();
        EXPECT_EQ(valueOf(id), 1);
        const std::string another = uniqueName("another");
        three.init(9, another.c_str());  // already initialised: ignored
        EXPECT_EQ(common::sync::getExistingSemaphore(semaphoreKey(another)), -1);

        // A second object finds the current value, not its own.
        semaphore again(5, name.c_str());
        EXPECT_TRUE(again.lock());
        EXPECT_FALSE(again.lock());
        again.unlock();
        EXPECT_EQ(valueOf(id), 1);

        EXPECT_EQ(common::sync::createSemaphore(key, 1), -1);
        EXPECT_TRUE(three.lock());
        EXPECT_EQ(valueOf(id), 0);
        // Leaving the scope destroys `again` (removing the set) and `three`, which still holds three
        // units; both must cope.
    }
    EXPECT_EQ(common::sync::getExistingSemaphore(key), -1);
}

TEST(Semaphore, CreateByKey) {
    const int key = semaphoreKey(uniqueName("create"));
    EXPECT_EQ(common::sync::getExistingSemaphore(key), -1);
    const int id = common::sync::createSemaphore(key, 2);
    ASSERT_GE(id, 0);
    EXPECT_EQ(valueOf(id), 2);
    EXPECT_EQ(common::sync::getExistingSemaphore(key), id);
    EXPECT_EQ(common::sync::createSemaphore(key, 1), -1);
    EXPECT_EQ(semctl(id, 0, IPC_RMID), 0);
}

// A forked process that runs `body` and reports one character per step through a pipe. The body ends
// with leave(), which exits at once: destroying the body's own semaphore object would remove the set.
class Child {
public:
    template <class Body>
    explicit Child(Body body) {
        EXPECT_EQ(::pipe(toParent_), 0);
        EXPECT_EQ(::pipe(toChild_), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toParent_[0]);
            ::close(toChild_[1]);
            body(*this);
            ::_exit(0);
        }
        ::close(toParent_[1]);
        ::close(toChild_[0]);
    }
    ~Child() {
        ::close(toParent_[0]);
        ::close(toChild_[1]);
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    // Child side.
    [[noreturn]] void leave() { ::_exit(0); }
    void report(bool value) { send(value ? 'T' : 'F'); }
    void send(char c) { (void)!::write(toParent_[1], &c, 1); }
    void waitForParent() {
        char c;
        (void)!::read(toChild_[0], &c, 1);
    }
    // Parent side.
    char next() {
        char c = '?';
        return ::read(toParent_[0], &c, 1) == 1 ? c : '?';
    }
    void go() { (void)!::write(toChild_[1], "g", 1); }
    void join() {
        int status = 0;
        ASSERT_EQ(::waitpid(pid_, &status, 0), pid_);
        EXPECT_TRUE(WIFEXITED(status));
        pid_ = -1;
    }

private:
    int toParent_[2] = {-1, -1};
    int toChild_[2] = {-1, -1};
    pid_t pid_ = -1;
};

TEST(Semaphore, ExcludesAnotherProcessUntilUnlocked) {
    const std::string name = uniqueName("two");
    semaphore first(1, name.c_str());
    ASSERT_TRUE(first.lock());

    Child child([&name](Child& self) {
        semaphore second(1, name.c_str());
        self.report(second.lock());
        self.waitForParent();
        self.report(second.lock());
        self.leave();  // dies holding one unit: the kernel gives it back
    });
    EXPECT_EQ(child.next(), 'F');
    first.unlock();
    child.go();
    EXPECT_EQ(child.next(), 'T');
    child.join();

    EXPECT_EQ(valueOf(common::sync::getExistingSemaphore(semaphoreKey(name))), 1);
    EXPECT_TRUE(first.lock());
}

TEST(Semaphore, DeadProcessGivesBackOnlyWhatItHeld) {
    const std::string name = uniqueName("undo");
    semaphore owner(1, name.c_str());
    const int id = common::sync::getExistingSemaphore(semaphoreKey(name));

    // Three balanced lock/unlock pairs and nothing held at exit: the value must not grow.
    Child balanced([&name](Child& self) {
        semaphore s(1, name.c_str());
        bool all = true;
        for (int i = 0; i < 3; ++i) {
            all = s.lock() && all;
            s.unlock();
        }
        self.report(all);
        self.leave();
    });
    EXPECT_EQ(balanced.next(), 'T');
    balanced.join();
    EXPECT_EQ(valueOf(id), 1);

    // One lock held at exit comes back; the owner can then take the only unit.
    Child holding([&name](Child& self) {
        semaphore s(1, name.c_str());
        self.report(s.lock());
        self.leave();
    });
    EXPECT_EQ(holding.next(), 'T');
    holding.join();
    EXPECT_EQ(valueOf(id), 1);
    EXPECT_TRUE(owner.lock());
    EXPECT_FALSE(owner.lock());
}

}  // namespace

namespace {

// In a fresh IPC namespace (a container, a private test namespace) the first set gets the id 0, which
// must count as a set like any other.
TEST(Semaphore, FirstSetOfANamespaceHasIdZero) {
    const std::string name = uniqueName("zero");
    Child child([&name](Child& self) {
        if (::unshare(CLONE_NEWIPC) != 0) {
            self.send('S');
            self.leave();
        }
        {
            semaphore s(1, name.c_str());
            self.report(common::sync::getExistingSemaphore(semaphoreKey(name)) == 0);
            self.report(s.lock());
            self.report(!s.lock());
        }
        self.report(common::sync::getExistingSemaphore(semaphoreKey(name)) == -1);
        self.leave();
    });
    const char first = child.next();
    if (first == 'S') {
        GTEST_SKIP() << "no permission to make an IPC namespace";
    }
    EXPECT_EQ(first, 'T') << "the first set of the namespace did not get id 0";
    EXPECT_EQ(child.next(), 'T') << "lock on the set with id 0 failed";
    EXPECT_EQ(child.next(), 'T') << "a second lock succeeded";
    EXPECT_EQ(child.next(), 'T') << "the set with id 0 was not removed";
    child.join();
}

}  // namespace
