// Tests of the prioritised module initializer: the levels it plans for chains, priorities and
// cycles, and runs with recording modules that show the order of the levels, the overlap of the
// modules of one level, the log lines, the in-progress set and failing or throwing modules.
#include "common/modularity/module_initializer.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/modularity/log_capture.h"
#include "common/modularity/recording_module.h"

namespace {

using common::log::level;
using common::log::logger;
using common::modularity::ModuleInitializer;
using common::modularity::ModuleOrchestratorDebugger;
using common::modularity::internal::ModuleContainer;
using paravon_test::RecordingModule;
using paravon_test::RecordingWriter;
using Texts = std::vector<std::string>;

constexpr auto kServiceA = static_cast<eProcessGlCommands>(1001);
constexpr auto kServiceB = static_cast<eProcessGlCommands>(1002);
constexpr auto kServiceC = static_cast<eProcessGlCommands>(1003);
constexpr auto kServiceD = static_cast<eProcessGlCommands>(1004);

// Gives the tests the planning step on its own.
class PlanningInitializer : public ModuleInitializer {
public:
    using ModuleInitializer::ModuleInitializer;
    using ModuleInitializer::prepareInitList;
};

// The offers go both to the recording module and to the lookup table, while the needs go to the
// container, from which the planner takes them.
struct ModuleDesc {
    unsigned long id;
    const char* name;
    std::vector<eProcessGlCommands> offers;
    std::vector<eProcessGlCommands> needs;
};

// A set of modules with the command lookup the orchestrator would give, and the process-wide
// logger's lines.
class InitializerTest : public paravon_test::BusLogTest {
protected:
    // A module that offers one of the priorities is planned above ordinary ones; the cycle test
    // passes an empty list to leave that rule out.
    std::unique_ptr<PlanningInitializer> makeInitializer(const std::vector<eProcessGlCommands>& priorities = {
                                                             ePC_Initializer_Priority}) {
        return std::make_unique<PlanningInitializer>(
            debugger_,
            [this](eProcessGlCommands command) {
                std::lock_guard<std::mutex> lock(providersMutex_);
                const auto found = providers_.find(command);
                // A command without a provider gives an empty list, and the ids are returned as a
                // copy, so the caller keeps no reference into the map once the lock is released.
                return found == providers_.end() ? std::vector<unsigned long>{} : found->second;
            },
            priorities);
    }

    // Makes the module and its container, lists what it offers, and plans it.
    std::shared_ptr<RecordingModule> addModule(ModuleInitializer& initializer, const ModuleDesc& desc) {
        auto module = std::make_shared<RecordingModule>(desc.offers);
        auto container = std::make_shared<ModuleContainer>(module, desc.name, desc.needs);
        for (const auto command : desc.offers) {
            // Ids are appended, so a command can have several providers; a test that plans the
            // same ids again has to clear the table first or they would be listed twice.
            providers_[command].push_back(desc.id);
        }
        // The plan keeps only a weak reference, so this map is what keeps the container alive;
        // erasing the entry is how a test makes a module's container disappear.
        containers_[desc.id] = container;
        modules_[desc.id] = module;
        initializer.add(desc.id, container);
        return module;
    }

    // Keyed by id, so the comparison ignores the order within the plan; planOrder below checks
    // that order instead.
    static std::map<unsigned long, unsigned long> levels(const ModuleInitializer& initializer) {
        std::map<unsigned long, unsigned long> result;
        for (const auto& node : initializer.plan()) {
            result[node.id] = node.level;
        }
        return result;
    }

    static std::vector<unsigned long> planOrder(const ModuleInitializer& initializer) {
        std::vector<unsigned long> ids;
        for (const auto& node : initializer.plan()) {
            ids.push_back(node.id);
        }
        return ids;
    }

    Texts lines(level lvl = level::Debug) const { return BusLogTest::lines(lvl, "[initializerAsync]"); }

    // A whole run as the orchestrator makes it. The run thread writes its last line after it has
    // let the waiters go: wait for that line too, so that the run has ended for good.
    void run(ModuleInitializer& initializer, void* params = nullptr, char* data = nullptr) {
        const Texts before = lines();
        // Counts the stop lines already there, so that a second run without clearing the writer
        // waits for a new line: with one present it waits for two.
        const auto stopped = std::count(before.begin(), before.end(), kThreadStopped);
        initializer.start(params, data);
        initializer.waitProcessFinished();
        initializer.stop();
        ASSERT_TRUE(writer_->waitFor(kThreadStopped, stopped + 1));
    }

    static constexpr const char* kThreadStopped = "[initializerAsync] Thread stopped";
    // Has a logger and a writer of its own, so what is logged through the debugger does not mix
    // with the lines the tests read from writer_.
    std::shared_ptr<ModuleOrchestratorDebugger> debugger_ = std::make_shared<ModuleOrchestratorDebugger>(
        std::make_shared<logger>(std::make_shared<RecordingWriter>()));
    std::mutex providersMutex_;
    std::map<eProcessGlCommands, std::vector<unsigned long>> providers_;
    std::map<unsigned long, std::shared_ptr<ModuleContainer>> containers_;
    std::map<unsigned long, std::shared_ptr<RecordingModule>> modules_;
};

// A level is one more than the highest level among the modules that need what this one serves. In
// the chain A stays at 0, B rises to 1 because A needs it, and C to 2 because B does.
TEST_F(InitializerTest, PlanningLevels) {
    struct Case {
        const char* name;
        std::vector<ModuleDesc> modules;
        std::map<unsigned long, unsigned long> levels;
    };
    // Ids: A 1, B 2, C 3, D 4, P 9.
    const Case cases[] = {
        {"chain: A needs B, B needs C",
         {{1, "A", {}, {kServiceB}}, {2, "B", {kServiceB}, {kServiceC}}, {3, "C", {kServiceC}, {}}},
         {{3, 2}, {2, 1}, {1, 0}}},
        {"priority module above an independent one",
         {{1, "A", {}, {}}, {9, "P", {ePC_Initializer_Priority}, {}}},
         {{9, 1}, {1, 0}}},
        {"diamond: A needs B and C, both need D",
         {{1, "A", {}, {kServiceB, kServiceC}},
          {2, "B", {kServiceB}, {kServiceD}},
          {3, "C", {kServiceC}, {kServiceD}},
          {4, "D", {kServiceD}, {}}},
         {{4, 2}, {2, 1}, {3, 1}, {1, 0}}},
        {"a command nobody serves changes nothing",
         {{1, "A", {}, {kServiceA}}, {2, "B", {}, {}}},
         {{1, 0}, {2, 0}}},
    };
    for (const auto& c : cases) {
        // Every order of `add` gives the same levels.
        std::vector<std::size_t> order(c.modules.size());
        // std::next_permutation reaches all orders only from the sorted one, and returns false
        // when it wraps round to it, which ends the loop; the diamond's four modules give 24
        // orders.
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        do {
            std::string trace = c.name;
            for (const auto i : order) {
                trace += std::string(" ") + c.modules[i].name;
            }
            SCOPED_TRACE(trace);
            // The same ids are added again in each pass, so the providers of the previous pass
            // must go.
            providers_.clear();
            auto initializer = makeInitializer();
            for (const auto i : order) {
                addModule(*initializer, c.modules[i]);
            }
            initializer->prepareInitList();
            // In the diamond D ends at 2, not 1, since it has to be ready before B and C, which
            // themselves come before A.
            EXPECT_EQ(levels(*initializer), c.levels);
            const auto& plan = initializer->plan();
            // The plan runs from the highest level down, which is the order the run follows;
            // modules of equal level may stand side by side.
            EXPECT_TRUE(std::is_sorted(plan.begin(), plan.end(),
                                       [](const auto& a, const auto& b) { return a.level > b.level; }));
        } while (std::next_permutation(order.begin(), order.end()));
    }
    // The writer is not cleared between the cases, so this covers all the orders: none of these
    // plans may be taken for a cycle.
    EXPECT_TRUE(lines(level::Warning).empty());
}

TEST_F(InitializerTest, PlanningKeepsTheOrderOfAddWithinALevel) {
    auto initializer = makeInitializer();
    addModule(*initializer, {7, "Seven", {}, {}});
    addModule(*initializer, {3, "Three", {}, {}});
    addModule(*initializer, {5, "Five", {kServiceA}, {}});
    addModule(*initializer, {1, "One", {}, {kServiceA}});
    initializer->prepareInitList();
    // Five serves the command One needs and moves to the front; the others stay as added, 7, 3, 1,
    // which is neither ascending id order nor a result of the levels.
    EXPECT_EQ(planOrder(*initializer), (std::vector<unsigned long>{5, 7, 3, 1}));
    EXPECT_EQ(levels(*initializer), (std::map<unsigned long, unsigned long>{{5, 1}, {7, 0}, {3, 0}, {1, 0}}));
}

TEST_F(InitializerTest, PlanEditing) {
    auto initializer = makeInitializer();
    EXPECT_TRUE(initializer->empty());
    addModule(*initializer, {1, "First", {}, {kServiceA}});
    // A second add under a planned id keeps the old node.
    auto other = std::make_shared<ModuleContainer>(std::make_shared<RecordingModule>(), "Other",
                                                   std::vector<eProcessGlCommands>{});
    initializer->add(1, other);
    ASSERT_EQ(initializer->plan().size(), 1u);
    // The node still refers to the first container, and its pending commands are those the first
    // module needs, so the second add changed neither.
    EXPECT_EQ(initializer->find(1)->module.lock(), containers_[1]);
    EXPECT_EQ(initializer->find(1)->commands, std::list<eProcessGlCommands>{kServiceA});

    // A node made for a container that is gone has no pending commands.
    std::weak_ptr<ModuleContainer> gone;
    {
        auto container = std::make_shared<ModuleContainer>(std::make_shared<RecordingModule>(), "Gone",
                                                           std::vector<eProcessGlCommands>{kServiceA});
        // The only owner ends with this block, so the weak pointer has expired by the time it is
        // added.
        gone = container;
    }
    initializer->add(2, gone);
    EXPECT_TRUE(initializer->find(2)->commands.empty());

    EXPECT_TRUE(initializer->contains(2));
    initializer->drop(2);
    EXPECT_FALSE(initializer->contains(2));
    EXPECT_EQ(initializer->find(2), initializer->plan().end());
    // Dropping an id that is no longer planned does nothing, and the call without an id empties
    // the whole plan.
    initializer->drop(2);
    initializer->drop();
    EXPECT_TRUE(initializer->empty());
}

// Such needs have no valid order, so planning has to give up by itself: it stops after as many
// passes as there are modules, names those whose levels still rise, and keeps the plan.
TEST_F(InitializerTest, CyclesEndWithAWarning) {
    struct Case {
        const char* name;
        std::vector<ModuleDesc> modules;
        std::vector<eProcessGlCommands> priorities;
        // Ids are written in hexadecimal, so module 10 appears as a. In the priority case P must
        // stand above X as a priority module, while X must stand above P because it serves what P
        // needs.
        std::string warned;
    };
    const Case cases[] = {
        {"two modules need each other",
         {{1, "A", {kServiceA}, {kServiceB}}, {2, "B", {kServiceB}, {kServiceA}}},
         {},
         "'A'(1), 'B'(2)"},
        {"a module needs a command it serves itself",
         {{10, "Self", {kServiceA}, {kServiceA}}},
         {},
         "'Self'(a)"},
        {"a priority module needs an ordinary one",
         {{1, "P", {ePC_Initializer_Priority}, {kServiceA}}, {2, "X", {kServiceA}, {}}, {3, "Y", {}, {}}},
         {ePC_Initializer_Priority},
         "'X'(2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case compares the full list of warnings, so those of the case before must be gone.
        writer_->clear();
        providers_.clear();
        auto initializer = makeInitializer(c.priorities);
        for (const auto& desc : c.modules) {
            addModule(*initializer, desc);
        }
        initializer->prepareInitList();
        EXPECT_EQ(lines(level::Warning),
                  Texts{"[initializerAsync] Planning stopped after " + std::to_string(c.modules.size()) +
                        " passes: required commands form a cycle, levels still rising for " + c.warned});
        EXPECT_EQ(initializer->plan().size(), c.modules.size());
    }
}

TEST_F(InitializerTest, RunOfACycleStillInitialisesEveryModule) {
    auto initializer = makeInitializer();
    auto a = addModule(*initializer, {1, "A", {kServiceA}, {kServiceB}});
    auto b = addModule(*initializer, {2, "B", {kServiceB}, {kServiceA}});
    run(*initializer);
    // The cycle is reported once and does not stop the run: both modules are still initialised.
    EXPECT_EQ(lines(level::Warning).size(), 1u);
    EXPECT_TRUE(containers_[1]->initialized());
    EXPECT_TRUE(containers_[2]->initialized());
    EXPECT_FALSE(initializer->isRunning());
}

TEST_F(InitializerTest, EmptyRunWritesItsFourLines) {
    auto initializer = makeInitializer();
    run(*initializer);
    // The pool follows the processors online on the machine, whatever this process's affinity.
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf can return -1, and the pool is then expected to have one worker rather than none.
    const unsigned workers = online > 0 ? static_cast<unsigned>(online) : 1u;
    EXPECT_EQ(initializer->workers(), workers);
    EXPECT_EQ(lines(), (Texts{
                           "[initializerAsync] Process startup",
                           "[initializerAsync] Thread started",
                           "[initializerAsync] Planning",
                           "[initializerAsync] Planning done, 0 modules in list, " + std::to_string(workers) +
                               " workers",
                           "[initializerAsync] Thread stopped",
                       }))
        << "stop after the run has ended logs nothing";
    // Looks at warnings without the initializer's prefix filter, so one from elsewhere would fail
    // the test as well.
    EXPECT_TRUE(BusLogTest::lines(level::Warning).empty());
    writer_->clear();
    initializer.reset();
    EXPECT_TRUE(lines().empty()) << "the destructor with no run in progress logs nothing";
}

// Records the order in which modules start and end their initialisation, and holds each one
// until the other module of its level has started, when the pool has room for both.
struct Timeline {
    std::mutex mutex;
    std::condition_variable changed;
    // One counter, raised under the mutex, numbers the starts and ends of all modules, so events
    // on different worker threads can be compared without relying on a clock.
    int clock = 0;
    std::map<unsigned long, int> started;
    std::map<unsigned long, int> ended;

    void hook(RecordingModule& module, unsigned long id, unsigned long peer, bool waitForPeer) {
        module.onProcess = [this, id, peer, waitForPeer](int command) {
            // The hook runs for each command the module gets; others than initialisation must not
            // take a number.
            if (command != ePC_ModulesInit) {
                return;
            }
            std::unique_lock<std::mutex> lock(mutex);
            started[id] = ++clock;
            changed.notify_all();
            // With a single worker the peer cannot start until this job is done, so waiting would
            // only use up the time limit.
            if (waitForPeer) {
                // Waiting releases the mutex, which lets the peer record its start. The limit of 5
                // seconds turns a missing overlap into a failed comparison instead of a hang.
                changed.wait_for(lock, std::chrono::seconds(5),
                                 [this, peer] { return started.count(peer) != 0; });
            }
            ended[id] = ++clock;
        };
    }
};

TEST_F(InitializerTest, LevelsRunInOrderAndModulesOfOneLevelOverlap) {
    auto initializer = makeInitializer();
    // Level 2 serves A, level 1 needs A and serves B, level 0 needs B.
    const std::vector<ModuleDesc> descs = {
        {0x20, "Low1", {}, {kServiceB}},          {0x21, "Low2", {}, {kServiceB}},
        {0x10, "Mid1", {kServiceB}, {kServiceA}}, {0x11, "Mid2", {kServiceB}, {kServiceA}},
        {0x30, "Top1", {kServiceA}, {}},          {0x31, "Top2", {kServiceA}, {}},
    };
    const bool parallel = initializer->workers() >= 2;
    Timeline timeline;
    for (const auto& desc : descs) {
        auto module = addModule(*initializer, desc);
        // Flipping the lowest bit gives the other module of the level, 0x20 and 0x21 for example,
        // so ids in this test must come in such pairs.
        timeline.hook(*module, desc.id, desc.id ^ 1, parallel);
    }
    int params = 0;
    char data[] = "{\"init\":true}";
    run(*initializer, &params, data);

    EXPECT_EQ(levels(*initializer), (std::map<unsigned long, unsigned long>{
                                        {0x30, 2}, {0x31, 2}, {0x10, 1}, {0x11, 1}, {0x20, 0}, {0x21, 0}}));
    // Listed from the highest level down, as they run; the loop below checks that both modules of
    // one level have ended before either of the next starts.
    const std::vector<std::vector<unsigned long>> byLevel = {{0x30, 0x31}, {0x10, 0x11}, {0x20, 0x21}};
    for (std::size_t higher = 0; higher + 1 < byLevel.size(); ++higher) {
        for (const auto done : byLevel[higher]) {
            for (const auto next : byLevel[higher + 1]) {
                EXPECT_LT(timeline.ended[done], timeline.started[next])
                    << std::hex << done << " before " << next;
            }
        }
    }
    if (parallel) {
        for (const auto& level : byLevel) {
            // Both starts must come before both ends. Overlapping jobs give starts 1 and 2 and
            // ends 3 and 4; one after the other would give start 1, end 2, start 3, end 4, and 3
            // is not below 2.
            EXPECT_LT(timeline.started[level[0]], timeline.ended[level[1]]) << std::hex << level[0];
            EXPECT_LT(timeline.started[level[1]], timeline.ended[level[0]]) << std::hex << level[1];
        }
    } else {
        GTEST_LOG_(INFO) << "one worker: the overlap within a level is not checked";
    }

    for (const auto& [id, module] : modules_) {
        SCOPED_TRACE(id);
        ASSERT_EQ(module->calls.size(), 1u);
        EXPECT_EQ(module->calls[0].command, ePC_ModulesInit);
        // The pointers given to start must reach each module unchanged, as the same addresses and
        // not as copies.
        EXPECT_EQ(module->calls[0].params, &params);
        EXPECT_EQ(module->calls[0].data, data);
        EXPECT_EQ(module->calls[0].out, nullptr);
        EXPECT_EQ(module->calls[0].outData, nullptr);
        EXPECT_TRUE(containers_[id]->initialized());
    }

    const Texts all = lines();
    // Gives the index of a line, or the number of lines when it is missing, which is larger than
    // any real index.
    const auto at = [&all](const std::string& text) {
        return std::find(all.begin(), all.end(), text) - all.begin();
    };
    const auto waitTop = at("[initializerAsync] Wait finished jobs in priority level 2, next level 1");
    const auto waitTopDone = at("[initializerAsync] Wait finished jobs in priority level 2 done");
    const auto waitMid = at("[initializerAsync] Wait finished jobs in priority level 1, next level 0");
    const auto waitMidDone = at("[initializerAsync] Wait finished jobs in priority level 1 done");
    // Proves that the last wait line exists; the rising comparisons below then show the same for
    // the three before it.
    ASSERT_LT(waitMidDone, static_cast<long>(all.size()));
    EXPECT_LT(waitTop, waitTopDone);
    EXPECT_LT(waitTopDone, waitMid);
    EXPECT_LT(waitMid, waitMidDone);
    // The id is printed in hexadecimal, and the spelling of the text has to match the log line
    // exactly, since whole lines are compared.
    EXPECT_LT(at("[initializerAsync][worker] Intialize module 'Top1'(30) end (inited: SUCCESS)"),
              waitTopDone);
    EXPECT_LT(waitTopDone, at("[initializerAsync][worker] Intialize module 'Mid1'(10) start"));
    EXPECT_LT(waitMidDone, at("[initializerAsync][worker] Intialize module 'Low2'(21) start"));
    // Index 3, right after the startup, thread and planning lines: no job may write its line
    // before planning is done.
    EXPECT_EQ(at("[initializerAsync] Planning done, 6 modules in list, " +
                 std::to_string(initializer->workers()) + " workers"),
              3);
}

TEST_F(InitializerTest, IndependentModulesArePostedInAddOrderWithoutWaiting) {
    auto initializer = makeInitializer();
    for (const unsigned long id : {3ul, 1ul, 2ul}) {
        addModule(*initializer, {id, "M", {}, {}});
    }
    run(*initializer);
    // All three modules are at level 0, and with no lower level to come there is nothing to wait
    // for between levels.
    for (const auto& text : lines()) {
        EXPECT_EQ(text.find("Wait finished"), std::string::npos) << text;
    }
    EXPECT_EQ(planOrder(*initializer), (std::vector<unsigned long>{3, 1, 2}));
    EXPECT_EQ(levels(*initializer), (std::map<unsigned long, unsigned long>{{1, 0}, {2, 0}, {3, 0}}));
}

TEST_F(InitializerTest, FailedModulesAreRetriedAndInitialisedOnesDropped) {
    auto initializer = makeInitializer();
    auto good = addModule(*initializer, {0xa, "Good", {}, {}});
    auto failing = addModule(*initializer, {0xb, "Failing", {}, {}});
    auto throwing = addModule(*initializer, {0xc, "Throwing", {}, {}});
    // The answer 1 counts as a failed initialisation, and so does an exception; neither keeps the
    // other modules from being processed.
    failing->answers[ePC_ModulesInit] = 1;
    throwing->throwOn = ePC_ModulesInit;

    run(*initializer);
    EXPECT_TRUE(containers_[0xa]->initialized());
    EXPECT_FALSE(containers_[0xb]->initialized());
    EXPECT_FALSE(containers_[0xc]->initialized());
    EXPECT_EQ(containers_[0xc]->initResult(), ePCR_NotHandled)
        << "a throwing module counts as having answered 1";
    EXPECT_EQ(lines(level::Error),
              Texts{"[initializerAsync][worker] Exception on module 'Throwing'(c): module failed"});
    const Texts first = lines();
    for (const char* expected :
         {"[initializerAsync][worker] Intialize module 'Good'(a) end (inited: SUCCESS)",
          "[initializerAsync][worker] Intialize module 'Failing'(b) end (inited: FAILED)",
          "[initializerAsync][worker] Intialize module 'Throwing'(c) end (inited: FAILED)"}) {
        EXPECT_NE(std::find(first.begin(), first.end(), expected), first.end()) << expected;
    }
    // Done modules are removed when the next run reaches them, not when their job ends, which is
    // why the second run still counts three.
    EXPECT_EQ(initializer->plan().size(), 3u) << "planned nodes stay after their job";

    // The second run drops the initialised module silently and tries the others again.
    writer_->clear();
    // An answer other than 0 can also be a success: after 6 the container counts as initialised.
    failing->answers[ePC_ModulesInit] = 6;
    throwing->throwOn = -1;
    run(*initializer);
    // The calls add up over both runs, so one call means the module was left out of the second run
    // and two mean it was tried again.
    EXPECT_EQ(good->calls.size(), 1u);
    EXPECT_EQ(failing->calls.size(), 2u);
    EXPECT_EQ(throwing->calls.size(), 2u);
    EXPECT_FALSE(initializer->contains(0xa));
    EXPECT_TRUE(containers_[0xb]->initialized());
    EXPECT_TRUE(containers_[0xc]->initialized());
    for (const auto& text : lines()) {
        EXPECT_EQ(text.find("'Good'"), std::string::npos) << text;
    }
    const Texts second = lines();
    EXPECT_NE(std::find(second.begin(), second.end(),
                        "[initializerAsync] Planning done, 3 modules in list, " +
                            std::to_string(initializer->workers()) + " workers"),
              second.end());

    // A module whose container is gone is dropped without a job and without a line as well.
    writer_->clear();
    auto gone = addModule(*initializer, {0xd, "Gone", {}, {}});
    // Removes the last owner of the container, while the module itself lives on in the test, so
    // that its empty list of calls can still be checked.
    containers_.erase(0xd);
    run(*initializer);
    // The two modules that succeeded in the second run are dropped here as well, which leaves the
    // plan empty.
    EXPECT_TRUE(initializer->empty());
    EXPECT_TRUE(gone->calls.empty());
    for (const auto& text : lines()) {
        EXPECT_EQ(text.find("Intialize module"), std::string::npos) << text;
    }
}

TEST_F(InitializerTest, InProgressSetFollowsTheRun) {
    auto initializer = makeInitializer();
    auto first = addModule(*initializer, {1, "First", {kServiceA}, {}});
    auto second = addModule(*initializer, {2, "Second", {}, {kServiceA}});

    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    // Keeps the first module inside its initialisation until the test allows it to go on, which
    // freezes the run at level 1 while its state is checked.
    first->onProcess = [&](int) {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    };

    EXPECT_FALSE(initializer->isCurrentlyProcessing(1));
    initializer->start(nullptr, nullptr);
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Not an ASSERT: returning early would skip the release below and leave the worker waiting
        // on a mutex and a condition variable that are going away.
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return entered; }))
            << "the first module was not asked to process within 20 s";
    }
    EXPECT_TRUE(initializer->isRunning());
    EXPECT_TRUE(initializer->isCurrentlyProcessing(1));
    EXPECT_TRUE(initializer->isCurrentlyProcessing(2)) << "planned, waiting for its level";
    EXPECT_FALSE(initializer->isCurrentlyProcessing(3));

    // A second start while the run is in progress does nothing.
    initializer->start(nullptr, nullptr);
    const Texts sofar = lines();
    EXPECT_EQ(std::count(sofar.begin(), sofar.end(), "[initializerAsync] Process startup"), 1);

    // stop waits for the whole run.
    std::jthread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    });
    initializer->stop();
    EXPECT_FALSE(initializer->isRunning());
    // The second module had not started when stop was called, yet it was processed: stop lets the
    // remaining levels run and does not cancel them.
    EXPECT_EQ(second->calls.size(), 1u);
    EXPECT_FALSE(initializer->isCurrentlyProcessing(1));
    EXPECT_FALSE(initializer->isCurrentlyProcessing(2));
}

}  // namespace
