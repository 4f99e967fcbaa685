// Initialisation of the registered modules in dependency order: every module gets command 205
// once, providers before the modules that require their commands, modules of one priority level
// in parallel on a thread pool. The whole run happens on a thread of its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "common/async/jthread.h"
#include "common/modularity/module_container.h"
#include "common/modularity/orchestrator_debugger.h"
#include "common/modularity/process_function.h"
#include "common/modularity/thread_safe_ptr.h"

namespace common::modularity {

class ModuleInitializer {
public:
    // The ids of the modules registered for a command.
    using lookup_function = std::function<std::vector<unsigned long>(eProcessGlCommands)>;

    // One planned module.
    struct initListNode {
        // Copies the container's required commands while it still exists.
        initListNode(unsigned long id, std::weak_ptr<internal::ModuleContainer> module);

        // Higher levels are initialised first.
        unsigned long level = 0;
        unsigned long id;
        std::weak_ptr<internal::ModuleContainer> module;
        // The commands this module needs from other modules.
        std::list<eProcessGlCommands> commands;
    };
    using init_list = std::list<initListNode>;

    // `priorityCommands`: modules serving one of them are raised above all others.
    ModuleInitializer(std::shared_ptr<ModuleOrchestratorDebugger> debugger, lookup_function lookup,
                      const std::vector<eProcessGlCommands>& priorityCommands);
    // Waits for a run in progress to end.
    ~ModuleInitializer();

    ModuleInitializer(const ModuleInitializer&) = delete;
    ModuleInitializer& operator=(const ModuleInitializer&) = delete;

    // The plan has no lock of its own: add, drop, find and contains must not be called while a run
    // is in progress.

    // Plans the module unless its id is planned already.
    void add(unsigned long id, std::weak_ptr<internal::ModuleContainer> module);
    // Removes the id from the plan and from the modules in progress.
    void drop(unsigned long id);
    // Removes every planned module.
    void drop();
    init_list::const_iterator find(unsigned long id) const;
    bool contains(unsigned long id) const;
    // The plan in its order: the order of `add`, or highest level first once a run planned it.
    const init_list& plan() const { return initList; }
    bool empty() const { return initList.empty(); }

    bool isRunning() const { return running.load(); }
    // True while the id belongs to the current run and its job has not finished.
    bool isCurrentlyProcessing(unsigned long id) const;

    // Starts a run on a new thread unless one is in progress. `params` and `data` go to every
    // module's 205 and must stay valid until the run ends.
    void start(void* params, char* data);
    // When a run is in progress, waits for it to end and lets its thread go.
    void stop();
    // Returns once no run is in progress.
    void waitProcessFinished();

    unsigned workers() const { return workersNumber; }

protected:
    // Sets the levels of the plan and sorts it, highest level first, keeping the order of `add`
    // within a level. A plan whose levels keep rising (a cycle of required commands) is cut off
    // with a warning after as many passes as it has modules.
    void prepareInitList();
    // The body of the run thread.
    void internalInitProcessAsync(void* params, char* data);

private:
    // The job of one module on a pool thread; returns whether it ended initialised.
    bool initModule(internal::ModuleContainer& container, unsigned long id, void* params, char* data);
    void finishRun();

    std::shared_ptr<ModuleOrchestratorDebugger> debugger;
    lookup_function moduleLookup;
    std::vector<eProcessGlCommands> priorityCommands;
    init_list initList;
    std::atomic<bool> running{false};
    // Ids of the current run's modules whose jobs have not finished.
    common::threadSafe_ptr<std::set<unsigned long>> inProgress;
    // Guards `runThread` between start and stop.
    std::mutex runThreadMutex;
    std::unique_ptr<common::async::jthread> runThread;
    const unsigned workersNumber;
    // Signalled, under `finishedMutex`, when a run clears `running`.
    std::condition_variable finished;
    std::mutex finishedMutex;
};

}  // namespace common::modularity
