// Planning and running of module initialisation. Planning gives every provider of a required
// command a higher level than the modules that require it; the run posts one level at a time to a
// thread pool and waits for all of it before the next, lower level starts.
#include "common/modularity/module_initializer.h"

#include <algorithm>
#include <exception>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "common/modularity/lock_timed_any.h"
#include "common/type/final_action.h"

namespace common::modularity {

using log_level = common::log::level;
using internal::ModuleContainer;

namespace {

// The standard library may report 0 when the count is unknown, and a pool without threads would
// never run a posted job.
unsigned hardwareWorkers() {
    const unsigned reported = std::thread::hardware_concurrency();
    return reported == 0 ? 1 : reported;
}

}  // namespace

ModuleInitializer::initListNode::initListNode(unsigned long id, std::weak_ptr<ModuleContainer> module)
    : id(id), module(std::move(module)) {
    // The parameter has been moved from, so the member is reached through `this`. The required
    // commands are copied now; a module that has already expired gets none and so raises no
    // provider.
    if (const auto container = this->module.lock()) {
        commands.assign(container->requiredCommands().begin(), container->requiredCommands().end());
    }
}

ModuleInitializer::ModuleInitializer(std::shared_ptr<ModuleOrchestratorDebugger> debugger,
                                     lookup_function lookup,
                                     const std::vector<eProcessGlCommands>& priorityCommands)
    : debugger(std::move(debugger)),
      moduleLookup(std::move(lookup)),
      priorityCommands(priorityCommands),
      workersNumber(hardwareWorkers()) {}

ModuleInitializer::~ModuleInitializer() {
    stop();
}

void ModuleInitializer::add(unsigned long id, std::weak_ptr<ModuleContainer> module) {
    // The first entry for an id stays; a later add with the same id is ignored, even if it brings
    // another container.
    if (!contains(id)) {
        initList.emplace_back(id, std::move(module));
    }
}

// An unknown id changes nothing. The run itself calls this for modules it skips, so the plan can
// shrink while a run is going on.
void ModuleInitializer::drop(unsigned long id) {
    const auto found = std::find_if(initList.begin(), initList.end(),
                                    [id](const initListNode& node) { return node.id == id; });
    if (found != initList.end()) {
        initList.erase(found);
    }
    inProgress->erase(id);
}

void ModuleInitializer::drop() {
    initList.clear();
    inProgress->clear();
}

ModuleInitializer::init_list::const_iterator ModuleInitializer::find(unsigned long id) const {
    return std::find_if(initList.begin(), initList.end(),
                        [id](const initListNode& node) { return node.id == id; });
}

bool ModuleInitializer::contains(unsigned long id) const {
    return find(id) != initList.end();
}

// True from the end of planning until the module's job has run or the id is dropped, so it also
// covers modules still waiting for their level.
bool ModuleInitializer::isCurrentlyProcessing(unsigned long id) const {
    const common::lock_timed lock(inProgress);
    return inProgress->count(id) != 0;
}

// Returns without waiting for the new run, and does nothing while one is active. `params` and
// `data` are kept as bare pointers and handed to every module, so they must stay valid until the
// run has finished.
void ModuleInitializer::start(void* params, char* data) {
    bool idle = false;
    if (!running.compare_exchange_strong(idle, true)) {
        return;
    }
    debugger->log(log_level::Debug, "[initializerAsync] Process startup");
    auto thread = std::make_unique<common::async::jthread>(
        [this, params, data] { internalInitProcessAsync(params, data); });
    std::unique_ptr<common::async::jthread> previous;
    {
        std::lock_guard<std::mutex> lock(runThreadMutex);
        previous = std::exchange(runThread, std::move(thread));
    }
    // The previous run has ended; its thread is joined here, outside the lock.
    previous.reset();
}

// Waits for the run to end by itself; no job is cancelled. It must not be called from a module's
// initialisation, because the run waits for that job while the job would wait for the run.
void ModuleInitializer::stop() {
    if (!running.load()) {
        return;
    }
    std::unique_ptr<common::async::jthread> thread;
    {
        std::lock_guard<std::mutex> lock(runThreadMutex);
        // Taking the thread out under the lock lets one caller join it; a second caller finds null
        // and returns at once. The join itself happens without the lock.
        thread = std::move(runThread);
    }
    if (thread == nullptr) {
        return;
    }
    if (thread->joinable()) {
        thread->join();
    }
    thread.reset();
    debugger->log(log_level::Debug, "[initializerAsync] Process stopped");
}

void ModuleInitializer::waitProcessFinished() {
    std::unique_lock<std::mutex> lock(finishedMutex);
    // Returns at once when no run is active. The predicate also covers spurious wake-ups.
    finished.wait(lock, [this] { return !running.load(); });
}

void ModuleInitializer::prepareInitList() {
    // A set, since one module may serve several priority commands.
    std::unordered_set<unsigned long> priorityModules;
    for (const auto command : priorityCommands) {
        for (const auto id : moduleLookup(command)) {
            priorityModules.insert(id);
        }
    }

    const auto findNode = [this](unsigned long id) {
        return std::find_if(initList.begin(), initList.end(),
                            [id](const initListNode& node) { return node.id == id; });
    };

    // Each pass settles the providers one more step down a chain of requirements, and a chain
    // without a cycle has fewer steps than the plan has modules. So when the last of as many passes
    // as there are modules still raises a provider, the levels would rise for ever.
    const std::size_t passLimit = initList.size();
    unsigned long runningMaximum = 0;
    std::set<unsigned long> raisedIds;
    bool raised = false;
    std::size_t pass = 0;
    // Take C, B, A in list order, all at level 0, where A requires a command of B and B one of C.
    // Pass 1 lifts C to 1 and B to 1, pass 2 lifts C to 2, and pass 3 changes nothing, so planning
    // ends within the limit of 3 with C 2, B 1, A 0.
    do {
        ++pass;
        raised = false;
        raisedIds.clear();
        for (auto& node : initList) {
            for (const auto command : node.commands) {
                for (const auto providerId : moduleLookup(command)) {
                    const auto provider = findNode(providerId);
                    // An equal level is not enough, because modules of one level are initialised
                    // concurrently. Providers outside the plan are ignored.
                    if (provider != initList.end() && provider->level <= node.level) {
                        provider->level = node.level + 1;
                        raised = true;
                        raisedIds.insert(providerId);
                    }
                }
            }
            runningMaximum = std::max(runningMaximum, node.level);
            if (priorityModules.count(node.id) != 0) {
                // The maximum covers the nodes visited so far, this one included: after levels 0
                // and 2, a priority module at 0 gets 3.
                node.level = runningMaximum + 1;
            }
        }
    } while (raised && pass < passLimit);
    // Still true only when the pass limit ended the loop. The run then goes on with the levels
    // reached so far.
    if (raised) {
        std::string names;
        for (const auto id : raisedIds) {
            // raisedIds holds only ids found in the plan during the last pass, so the lookup
            // cannot fail here; the module itself may have expired.
            const auto container = findNode(id)->module.lock();
            names += fmt::format("{}'{}'({:0x})", names.empty() ? "" : ", ",
                                 container ? container->name() : std::string("Unknown"), id);
        }
        debugger->log(log_level::Warning,
                      "[initializerAsync] Planning stopped after {} passes: required commands form a cycle, "
                      "levels still rising for {}",
                      passLimit, names);
    }

    if (initList.size() >= 2) {
        // Highest level first, as the run loop expects. The list sort is stable, so modules of
        // equal level keep their order.
        initList.sort([](const initListNode& a, const initListNode& b) { return a.level > b.level; });
    }
}

bool ModuleInitializer::initModule(ModuleContainer& container, unsigned long id, void* params, char* data) {
    // Exceptions end here so that the job goes on to lower the count of outstanding jobs, without
    // which the run would wait for ever at the next level.
    try {
        return container.init(params, data);
    } catch (const std::exception& e) {
        debugger->log(log_level::Error, "[initializerAsync][worker] Exception on module '{}'({:0x}): {}",
                      container.name(), id, e.what());
    } catch (...) {
        debugger->log(log_level::Error, "[initializerAsync][worker] Exception on module '{}'({:0x}): {}",
                      container.name(), id, "unknown exception");
    }
    // A module that throws counts as having declined initialisation.
    container.setInitResult(ePCR_NotHandled);
    return false;
}

void ModuleInitializer::internalInitProcessAsync(void* params, char* data) {
    running = true;
    debugger->log(log_level::Debug, "[initializerAsync] Thread started");
    // Declared first and therefore run last: the pool has been joined by the time the run is
    // reported as finished.
    const common::type::final_action finish([this] { finishRun(); });

    // The count of posted jobs that have not finished; declared before the pool, whose jobs use it.
    std::atomic<std::size_t> outstanding{0};
    std::mutex outstandingMutex;
    std::condition_variable jobFinished;

    try {
        // Lives inside the try block, so it is joined before the handler below runs and before the
        // counter, mutex and condition variable its jobs refer to are destroyed.
        boost::asio::thread_pool pool(workersNumber);
        // Jobs already posted run to the end even when the run stops early.
        const common::type::final_action joinPool([&pool] { pool.join(); });

        debugger->log(log_level::Debug, "[initializerAsync] Planning");
        prepareInitList();
        // The loop below walks this copy because drop() erases from initList, which would
        // invalidate the iterator in use.
        const init_list snapshot = initList;
        inProgress->clear();
        for (const auto& node : snapshot) {
            inProgress->insert(node.id);
        }
        debugger->log(log_level::Debug, "[initializerAsync] Planning done, {} modules in list, {} workers",
                      initList.size(), workersNumber);

        // Starting at the highest level means the first module posted causes no wait.
        unsigned long currentLevel = initList.empty() ? 0 : initList.front().level;
        for (const auto& node : snapshot) {
            auto container = node.module.lock();
            // Modules that have expired or were initialised in the meantime leave the plan without
            // a job.
            if (!container || container->initialized()) {
                drop(node.id);
                continue;
            }
            // With levels 2, 2, 1 the third module waits for both earlier jobs. Without this wait
            // it could be initialised before the modules whose commands it requires.
            if (node.level < currentLevel) {
                debugger->log(log_level::Debug,
                              "[initializerAsync] Wait finished jobs in priority level {}, next level {}",
                              currentLevel, node.level);
                std::unique_lock<std::mutex> lock(outstandingMutex);
                jobFinished.wait(lock, [&outstanding] { return outstanding.load() == 0; });
                lock.unlock();
                debugger->log(log_level::Debug,
                              "[initializerAsync] Wait finished jobs in priority level {} done",
                              currentLevel);
            }
            currentLevel = node.level;

            // Counted before posting, since a job may finish before post() returns and would
            // otherwise lower a count that is still 0.
            ++outstanding;
            // The job owns a shared_ptr to the container, so the module survives being
            // unregistered while its job is queued or running.
            boost::asio::post(pool, [this, container = std::move(container), id = node.id, params, data,
                                     &outstanding, &outstandingMutex, &jobFinished] {
                const auto& name = container->name();
                debugger->log(log_level::Debug,
                              "[initializerAsync][worker] Intialize module '{}'({:0x}) start", name, id);
                const bool inited = initModule(*container, id, params, data);
                inProgress->erase(id);
                debugger->log(log_level::Debug,
                              "[initializerAsync][worker] Intialize module '{}'({:0x}) end (inited: {})",
                              name, id, inited ? "SUCCESS" : "FAILED");
                // The count drops under the mutex so that the run cannot read the old value and
                // then fall asleep after the notification has gone by.
                std::lock_guard<std::mutex> lock(outstandingMutex);
                --outstanding;
                jobFinished.notify_all();
            });
        }
    } catch (const std::exception& e) {
        // All posted jobs have ended by now, because unwinding the try block joined the pool.
        // Modules not yet posted are left uninitialised by this run.
        debugger->log(log_level::Error, "[initializerAsync] Run failed: {}", e.what());
    }
}

void ModuleInitializer::finishRun() {
    {
        std::lock_guard<std::mutex> lock(finishedMutex);
        // Changed under the mutex that waitProcessFinished checks it with, so that a waiter about
        // to sleep does not miss the wake-up.
        running = false;
        finished.notify_all();
    }
    debugger->log(log_level::Debug, "[initializerAsync] Thread stopped");
}

}  // namespace common::modularity
