// Tests of the module orchestrator: registration, lookups and drops with their events and lines,
// the routing of commands to recording modules (combined answers, throwing and vanished modules,
// the initializer run of 205) and the global commands.
#include "common/modularity/module_orchestrator.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log/daily_file.h"
#include "common/modularity/log_capture.h"
#include "common/modularity/notify_function.h"
#include "common/modularity/recording_module.h"
#include "common/system/quorvex_config.h"
#include "support/tools.h"

namespace {

using common::log::level;
using common::modularity::ModuleOrchestrator;
using paravon_test::RecordingModule;
using Texts = std::vector<std::string>;
using Ids = std::vector<unsigned long>;

// The numbers 5000 and 5001 also stand as text in the expected log lines below, so a change here
// has to be made there too.
constexpr auto kService = static_cast<eProcessGlCommands>(5000);
constexpr auto kOtherService = static_cast<eProcessGlCommands>(5001);

// An orchestrator of its own with its events counted, over the process-wide logger's lines.
class OrchestratorTest : public paravon_test::BusLogTest {
protected:
    // The global log commands and the environment switch lock the process-wide logger's switch.
    const paravon_test::KeptProcessWideLogger keptLogger_;

    // The orchestrator is built as a member before SetUp runs, so events fired by its construction
    // aren't recorded. The handlers capture the fixture and append to its vectors in firing order,
    // which lets the tests compare whole sequences.
    void SetUp() override {
        BusLogTest::SetUp();
        orchestrator_->signalCalledUnknownCommand += [this](eProcessGlCommands c) { unknown_.push_back(c); };
        orchestrator_->signalCommandUnregistered +=
            [this](eProcessGlCommands c) { unregistered_.push_back(c); };
        orchestrator_->signalModuleAdded +=
            [this](unsigned long id, const std::string&) { added_.push_back(id); };
        orchestrator_->signalCommandCalled +=
            [this](eProcessGlCommands c, eProcessCommandsResult r) { called_.emplace_back(c, r); };
        // Lines written up to here would otherwise show up in the exact comparisons of the tests.
        writer_->clear();
    }

    // Registers a recording module under an id picked by the test and returns a shared owner,
    // through which the test sets answers and reads calls. The check is an EXPECT because a gtest
    // ASSERT can't be used in a function that returns a value.
    std::shared_ptr<RecordingModule> add(unsigned long id, const char* name,
                                         std::vector<eProcessGlCommands> offers,
                                         std::vector<eProcessGlCommands> needs = {}) {
        auto module = std::make_shared<RecordingModule>(std::move(offers));
        EXPECT_TRUE(orchestrator_->internalAddModule(module, id, name, needs));
        return module;
    }

    // Routes a command with null parameters and null data. Tests that look at those two arguments
    // use callCommand directly.
    eProcessCommandsResult call(eProcessGlCommands command, void** out = nullptr, char** outData = nullptr) {
        return orchestrator_->callCommand(command, nullptr, nullptr, out, outData);
    }

    std::vector<eProcessGlCommands> unknown_;
    std::vector<eProcessGlCommands> unregistered_;
    std::vector<unsigned long> added_;
    std::vector<std::pair<eProcessGlCommands, eProcessCommandsResult>> called_;
    // Last, so that its drops at destruction still reach the recorders above.
    std::unique_ptr<ModuleOrchestrator> orchestrator_ = std::make_unique<ModuleOrchestrator>(
        std::initializer_list<eProcessGlCommands>{ePC_Initializer_Priority});
};

TEST_F(OrchestratorTest, EmptyRegistry) {
    EXPECT_TRUE(orchestrator_->empty());
    EXPECT_EQ(orchestrator_->size(), 0u);
    // A lookup by command isn't silent: for a command nobody offers it returns an empty list,
    // writes one warning and fires signalCalledUnknownCommand, as the next two checks show.
    EXPECT_TRUE(orchestrator_->moduleIDByCommand(ePC_ProcessingTime_Check).empty());
    EXPECT_EQ(lines(level::Warning), Texts{"Command 12214 not registered from any known modules"});
    EXPECT_EQ(unknown_, std::vector<eProcessGlCommands>{ePC_ProcessingTime_Check});

    struct Case {
        eProcessGlCommands command;
        bool registered;
    };
    const Case cases[] = {
        {ePC_SetLogFunction, true}, {ePC_SetNotifyFunction, true}, {ePC_SetFilePathFunction, true},
        {ePC_SetLogON, true},       {ePC_SetLogOFF, true},         {ePC_ModulesInit, false},
        {ePC_ModulesFree, false},   {ePC_SetLogSession, true},     {ePC_ProcessingTime_Check, false},
    };
    // isCommandRegistrered also answers true for the global commands, which need no module, while
    // contains looks for modules only and is false for all nine. 205 and its counterpart
    // ePC_ModulesFree count as unregistered here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(orchestrator_->isCommandRegistrered(c.command), c.registered);
        EXPECT_FALSE(orchestrator_->contains(c.command));
    }
    EXPECT_TRUE(orchestrator_->knownCommands().empty());
    EXPECT_FALSE(orchestrator_->isCommandOnRegistartion(ePC_ModulesInit));
    EXPECT_FALSE(orchestrator_->isCommandOnRegistartion(kService));
    EXPECT_EQ(orchestrator_->getLogger().lock(), global_);

    // Removes the warning of the command lookup above, so that the next comparison sees the line
    // of getModuleByID alone.
    writer_->clear();
    // Ids are written in hex without a prefix, so 0x2a appears as 2a and not as 42.
    EXPECT_TRUE(orchestrator_->getModuleByID(0x2a).expired());
    EXPECT_EQ(lines(level::Warning), Texts{"Unknown module requested (ID 2a)"});
    writer_->clear();
    EXPECT_TRUE(orchestrator_->moduleObject(0x2a).expired());
    EXPECT_TRUE(writer_->lines().empty()) << "moduleObject of an unknown id logs nothing";
    EXPECT_FALSE(orchestrator_->dropModule(0x2a));
}

TEST_F(OrchestratorTest, RegistrationAndDrops) {
    auto alpha = add(1, "Alpha", {kService, kOtherService});
    auto beta = add(2, "Beta", {kService});
    EXPECT_EQ(orchestrator_->size(), 2u);
    // The ids come back in the order of registration, which is also the order in which a call
    // reaches the modules.
    EXPECT_EQ(orchestrator_->moduleIDByCommand(kService), (Ids{1, 2}));
    EXPECT_EQ(orchestrator_->moduleIDByCommand(kOtherService), (Ids{1}));
    auto known = orchestrator_->knownCommands();
    // Sorted first, so the test doesn't depend on the order in which knownCommands lists them.
    // 5000 is offered by both modules and still appears once.
    std::sort(known.begin(), known.end());
    EXPECT_EQ(known, (std::vector<eProcessGlCommands>{kService, kOtherService}));
    EXPECT_TRUE(orchestrator_->isCommandRegistrered(kService));
    EXPECT_TRUE(orchestrator_->contains(kOtherService));
    // The suffix makes the argument an unsigned long, the type of a module id, and not a command.
    EXPECT_TRUE(orchestrator_->contains(2ul));
    EXPECT_EQ(orchestrator_->moduleObject(2).lock(), beta);
    EXPECT_EQ(orchestrator_->getModuleByID(1).lock()->name(), "Alpha");
    // A module's own line comes before those of its commands, and the commands follow in the order
    // they were offered.
    EXPECT_EQ(lines(), (Texts{
                           "Added 'Alpha' (ID 1)",
                           "Registrered 5000 <- 'Alpha' (ID 1)",
                           "Registrered 5001 <- 'Alpha' (ID 1)",
                           "Added 'Beta' (ID 2)",
                           "Registrered 5000 <- 'Beta' (ID 2)",
                       }));

    // A registered id is refused and nothing fires.
    EXPECT_FALSE(orchestrator_->internalAddModule(std::make_shared<RecordingModule>(), 1, "Gamma", {}));
    // The refused module leaves no trace: no third id is recorded, and id 1 keeps the name Alpha.
    EXPECT_EQ(added_, (Ids{1, 2}));
    EXPECT_EQ(orchestrator_->getModuleByID(1).lock()->name(), "Alpha");

    writer_->clear();
    EXPECT_TRUE(orchestrator_->dropModule(1));
    EXPECT_EQ(orchestrator_->moduleIDByCommand(kService), (Ids{2}));
    // A command is unregistered when its last module goes. Dropping 1 ends 5001, but 5000 is still
    // offered by Beta, so its event comes only with the drop of 2.
    EXPECT_EQ(unregistered_, std::vector<eProcessGlCommands>{kOtherService});
    EXPECT_EQ(alpha.use_count(), 1) << "the orchestrator let go of the module";
    EXPECT_TRUE(orchestrator_->dropModule(2));
    EXPECT_EQ(unregistered_, (std::vector<eProcessGlCommands>{kOtherService, kService}));
    EXPECT_FALSE(orchestrator_->isCommandRegistrered(kService));
    EXPECT_TRUE(orchestrator_->empty());
    // On a drop the order is the reverse of registration: first the commands that lost their last
    // module, then the module, whose name is therefore still known to the line.
    EXPECT_EQ(lines(), (Texts{
                           "Unregistrered 5001",
                           "Removed 'Alpha' (ID 1)",
                           "Unregistrered 5000",
                           "Removed 'Beta' (ID 2)",
                       }));
}

TEST_F(OrchestratorTest, BuildingItAppliesTheEnvironmentSwitch) {
    paravon_test::ScopedEnv env("QUORVEX_LOG", "");
    // Switched off after the variable is set and before the second orchestrator is built, so only
    // its construction can have turned the logger on and locked it.
    switchGlobal(false);
    const ModuleOrchestrator other{ePC_Initializer_Priority};
    EXPECT_TRUE(global_->isEnabled());
    EXPECT_TRUE(global_->isEnableLocked());
}

TEST_F(OrchestratorTest, AnOfferedCommandNamedTwiceIsListedTwice) {
    add(7, "Twice", {kService, kService});
    // Offers aren't deduplicated, so id 7 stands in the list once for each time it named the
    // command. The drop has to remove both entries, or 5000 would stay registered without a
    // module.
    EXPECT_EQ(orchestrator_->moduleIDByCommand(kService), (Ids{7, 7}));
    EXPECT_TRUE(orchestrator_->dropModule(7));
    EXPECT_EQ(unregistered_, std::vector<eProcessGlCommands>{kService}) << "the entry goes once";
    EXPECT_FALSE(orchestrator_->isCommandRegistrered(kService));
}

TEST_F(OrchestratorTest, TypeNamesAreDemangled) {
    auto module = std::make_shared<RecordingModule>();
    // An ASSERT, because the next line dereferences the locked pointer, which would be null if the
    // registration had been refused.
    ASSERT_TRUE(orchestrator_->internalAddModule(module, 3, typeid(RecordingModule).name(), {}));
    EXPECT_EQ(orchestrator_->getModuleByID(3).lock()->name(), "paravon_test::RecordingModule");
}

TEST_F(OrchestratorTest, DestructionDropsEveryModule) {
    auto module = add(1, "Alpha", {kService});
    add(2, "Beta", {kService});
    // Destroyed inside the test and not by the fixture, so that the lines and the reference count
    // can be checked afterwards. From here on orchestrator_ is null.
    orchestrator_.reset();
    EXPECT_EQ(module.use_count(), 1);
    EXPECT_TRUE(module->calls.empty()) << "a drop sends the module nothing";
    const Texts all = lines();
    // Two modules offered 5000, yet its line appears once, when the second of them is dropped.
    EXPECT_EQ(std::count(all.begin(), all.end(), "Unregistrered 5000"), 1);
    // The debugger has to outlive the drops, or their lines would be lost. Its own farewell is
    // therefore the last line.
    EXPECT_EQ(all.back(), "Debugger unloaded");
}

TEST_F(OrchestratorTest, CommandWithoutModules) {
    for (const auto command : {ePC_ProcessingTime_Check, ePC_ModulesFree, ePC_ModulesInit}) {
        SCOPED_TRACE(command);
        writer_->clear();
        called_.clear();
        void* list = nullptr;
        char* text = nullptr;
        EXPECT_EQ(call(command, &list, &text), ePCR_NotHandled);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(text, nullptr);
        const std::string number = std::to_string(command);
        std::vector<std::pair<level, std::string>> modularity;
        // Keeps level and text together for the one tag, so the order of warning and debug lines
        // is checked as well, which a list filtered by level can't show. Lines under other tags
        // are left out.
        for (const auto& line : writer_->lines()) {
            if (line.tag == "Modularity") {
                modularity.emplace_back(line.level, line.text);
            }
        }
        EXPECT_EQ(modularity,
                  (std::vector<std::pair<level, std::string>>{
                      {level::Warning, "Command " + number + " not registered from any known modules"},
                      {level::Debug, "Unregistered command call '" + number + "' detected"},
                      {level::Debug, "Call " + number + ", modules number: 0"},
                  }));
        // The event fires even when no module was reached, with the same answer the caller gets.
        EXPECT_EQ(
            called_,
            (std::vector<std::pair<eProcessGlCommands, eProcessCommandsResult>>{{command, ePCR_NotHandled}}));
    }
}

TEST_F(OrchestratorTest, CombinedAnswers) {
    struct Case {
        const char* name;
        std::vector<int> answers;  // -1: the module throws
        int combined;
    };
    // An answer of 1 gives way to a different one, whatever the order: 1 and 0 give 0, as do 0 and
    // 1, and 1 with 7 gives 7. A module that throws counts as 1, so a throw followed by 0 is 0 and
    // a throw alone is 1.
    const Case cases[] = {
        {"1 and 0", {1, 0}, 0},  {"0 and 1", {0, 1}, 0},       {"both 1", {1, 1}, 1},
        {"own code", {1, 7}, 7}, {"thrown only", {-1}, 1},     {"thrown, then 0", {-1, 0}, 0},
        {"declined", {1}, 1},    {"0 and thrown", {0, -1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The ids start at 1 again in each case and a registered id is refused, so the modules of
        // the previous case must go first. The drops write lines of their own, which is why the
        // writer is cleared after them.
        orchestrator_->dropModules();
        writer_->clear();
        called_.clear();
        std::vector<std::shared_ptr<RecordingModule>> modules;
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            auto module = add(i + 1, ("M" + std::to_string(i + 1)).c_str(), {kService});
            if (c.answers[i] < 0) {
                module->throwOn = kService;
            } else {
                module->answers[kService] = c.answers[i];
            }
            modules.push_back(module);
        }
        // An exception thrown by a module doesn't leave callCommand. It turns into an answer and
        // an error line, and the modules after it still run.
        EXPECT_EQ(call(kService), c.combined);
        for (const auto& module : modules) {
            EXPECT_EQ(module->commandsCalled(), std::vector<int>{kService}) << "every module runs";
        }
        // One event for the whole call, with the combined answer, and not one for each module.
        EXPECT_EQ(called_, (std::vector<std::pair<eProcessGlCommands, eProcessCommandsResult>>{
                               {kService, static_cast<eProcessCommandsResult>(c.combined)}}));

        Texts errors;
        Texts timed = lines(level::Debug, "Called command 5000 in module ");
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            const std::string name = "M" + std::to_string(i + 1);
            // The timed line shows the module's own answer and not the combined one. For 1 and 7
            // the lines say result 1 for M1 and result 7 for M2, and a throw is shown as result 1.
            const int result = c.answers[i] < 0 ? 1 : c.answers[i];
            if (c.answers[i] < 0) {
                errors.push_back("Exception on module '" + name + "' with call 5000: module failed");
            }
            // Stops the test before timed[i] is read past the end when a line is missing.
            ASSERT_LT(i, timed.size());
            const std::string prefix =
                "Called command 5000 in module '" + name + "' with result " + std::to_string(result) + " (";
            // The elapsed time differs between runs, so only the text before it and the closing
            // unit are compared. A search with rfind from position 0 can match at the start only.
            EXPECT_EQ(timed[i].rfind(prefix, 0), 0u) << timed[i];
            EXPECT_EQ(timed[i].substr(timed[i].size() - 3), "ms)") << timed[i];
        }
        EXPECT_EQ(lines(level::Error), errors);
        EXPECT_EQ(lines(level::Debug, "Call 5000"),
                  Texts{"Call 5000, modules number: " + std::to_string(c.answers.size())});
    }
}

TEST_F(OrchestratorTest, ModulesShareTheOutputs) {
    auto first = add(1, "First", {kService});
    auto second = add(2, "Second", {kService});
    int secondList = 0;
    char secondText[] = "second";
    second->outList = &secondList;
    second->outText = secondText;
    int params = 0;
    char data[] = "{}";
    void* list = nullptr;
    char* text = nullptr;
    // Both modules get the caller's own pointers, so a later module can overwrite what an earlier
    // one stored. Only the second has outputs set here.
    EXPECT_EQ(orchestrator_->callCommand(kService, &params, data, &list, &text), ePCR_Done);
    EXPECT_EQ(list, &secondList) << "the last module's list is what the caller sees";
    EXPECT_EQ(text, secondText);
    for (const auto& module : {first, second}) {
        ASSERT_EQ(module->calls.size(), 1u);
        // Addresses are compared, not contents: parameters, data and both output slots have to
        // reach each module unchanged and uncopied.
        EXPECT_EQ(module->calls[0].params, &params);
        EXPECT_EQ(module->calls[0].data, data);
        EXPECT_EQ(module->calls[0].out, &list);
        EXPECT_EQ(module->calls[0].outData, &text);
    }
}

TEST_F(OrchestratorTest, AModuleDroppedDuringACallIsSkipped) {
    auto first = add(1, "First", {kService});
    auto second = add(2, "Second", {kService});
    first->answers[kService] = 1;
    // The second module is dropped from inside the first one's processing, after the call has
    // started. The routing still holds id 2, finds no module behind it and goes on without adding
    // an answer, so the result is the first module's 1.
    first->onProcess = [this](int) { orchestrator_->dropModule(2); };
    EXPECT_EQ(call(kService), ePCR_NotHandled);
    EXPECT_TRUE(second->calls.empty());
    EXPECT_EQ(lines(level::Warning),
              (Texts{"Unknown module requested (ID 2)",
                     "Call module 2 failed: module object not exists (previously removed?)"}));
}

TEST_F(OrchestratorTest, ModulesInitRunsTheInitializerFirst) {
    auto provider = add(1, "Provider", {kService, ePC_ModulesInit});
    // User needs 5000, which Provider offers, so the initializer has to take Provider first. The
    // order of lines checked further down rests on this need.
    auto user = add(2, "User", {ePC_ModulesInit}, {kService});
    provider->answers[ePC_ModulesInit] = 6;
    user->answers[ePC_ModulesInit] = 1;

    EXPECT_EQ(call(ePC_ModulesInit), 6) << "the recorded answers: 6 and 1";
    // The closing line may come after the call has returned, so the test waits for it before it
    // copies the lines.
    ASSERT_TRUE(writer_->waitFor("[initializerAsync] Thread stopped"));
    // The provider, initialised by the run, answers 205 from its record; the user declined, so
    // the routing asks it again.
    EXPECT_EQ(provider->commandsCalled(), std::vector<int>{ePC_ModulesInit});
    EXPECT_EQ(user->commandsCalled(), (std::vector<int>{ePC_ModulesInit, ePC_ModulesInit}));

    const Texts all = lines();
    // Gives the position of the first line with exactly this text, or all.size() if there is none.
    // A missing line thus can't pass as the earlier of two, and the last one in the chain is
    // compared with all.size() to prove it is there.
    const auto at = [&all](const std::string& text) {
        return std::find(all.begin(), all.end(), text) - all.begin();
    };
    EXPECT_LT(at("Initializer run"), at("[initializerAsync] Planning"));
    EXPECT_LT(at("[initializerAsync][worker] Intialize module 'Provider'(1) end (inited: SUCCESS)"),
              at("[initializerAsync][worker] Intialize module 'User'(2) start"));
    // The answer 1 makes the initialisation count as failed, yet the run still finishes and the
    // routing of 205 follows it.
    EXPECT_LT(at("[initializerAsync][worker] Intialize module 'User'(2) end (inited: FAILED)"),
              at("Initializer run done"));
    EXPECT_LT(at("Initializer run done"), at("Call 205, modules number: 2"));
    EXPECT_LT(at("Call 205, modules number: 2"), static_cast<long>(all.size()));

    // The next run initialises the user; the one after finds both initialised and drops them
    // from the plan, and from then on 205 reaches only the containers' records.
    user->answers[ePC_ModulesInit] = 6;
    EXPECT_EQ(call(ePC_ModulesInit), ePCR_InitAccepted);
    // Two calls came from the first 205, and the second adds just one, made by the run. User now
    // answers 6 there, so the routing takes its record and doesn't ask again.
    EXPECT_EQ(user->commandsCalled().size(), 3u);
    EXPECT_EQ(call(ePC_ModulesInit), ePCR_InitAccepted);
    // Waits for the third such line since the start of the test, one for each run so far. Clearing
    // earlier could let a late line of the third run slip into the check of the fourth call.
    ASSERT_TRUE(writer_->waitFor("[initializerAsync] Thread stopped", 3));
    writer_->clear();
    EXPECT_EQ(call(ePC_ModulesInit), ePCR_InitAccepted);
    EXPECT_EQ(user->commandsCalled().size(), 3u);
    EXPECT_EQ(provider->commandsCalled().size(), 1u);
    EXPECT_TRUE(lines(level::Debug, "Initializer run").empty()) << "the plan is empty by now";
}

TEST_F(OrchestratorTest, CommandOnRegistrationWhileTheInitializerRuns) {
    auto module = add(1, "Slow", {kService});
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    // Holds the module inside its initialisation until the test lets it go. The wait gives up the
    // mutex, so the test can set the flag, and its predicate covers both a spurious wake and a
    // release that came first. Other commands pass straight through.
    module->onProcess = [&](int command) {
        if (command != ePC_ModulesInit) {
            return;
        }
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    };
    // The call blocks until the module is released, so it needs a thread of its own. The mutex,
    // the condition and the flags are declared before the thread and so outlive it.
    std::jthread initialising([this] { call(ePC_ModulesInit); });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // An EXPECT and not an ASSERT: returning here would skip the release, and the thread's
        // destructor would then wait for a module that is still held.
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return entered; }))
            << "the initializer did not call the slow module within 20 s";
    }
    // While its module is being initialised, an offered command counts as on registration. 205
    // itself doesn't, although its run is under way.
    EXPECT_TRUE(orchestrator_->isCommandOnRegistartion(kService));
    EXPECT_FALSE(orchestrator_->isCommandOnRegistartion(ePC_ModulesInit));
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    // The state is read again only after the whole call has ended, not merely after the release.
    initialising.join();
    EXPECT_FALSE(orchestrator_->isCommandOnRegistartion(kService));
}

TEST_F(OrchestratorTest, LogSwitchCommands) {
    // Off first: 204 writes nothing and the switch stays off, locked against enable().
    global_->enableLocked(false);
    // The command reports success even though the logger is already off and its line can't be
    // written.
    EXPECT_EQ(call(ePC_SetLogOFF), ePCR_Done);
    EXPECT_TRUE(writer_->lines().empty());
    global_->enable(true);
    EXPECT_FALSE(global_->isEnabled());
    EXPECT_TRUE(global_->isEnableLocked());

    // The commands override the lock that stops enable(), and they set it again: after this one
    // the logger is on and enable(false) has no effect.
    EXPECT_EQ(call(ePC_SetLogON), ePCR_Done);
    EXPECT_TRUE(global_->isEnabled());
    global_->enable(false);
    EXPECT_TRUE(global_->isEnabled()) << "locked on";
    EXPECT_EQ(call(ePC_SetLogOFF), ePCR_Done);
    EXPECT_FALSE(global_->isEnabled());

    // Three commands ran and two left a line. Switching on has to come before its line is written
    // and switching off after it, since a disabled logger drops both.
    const auto recorded = writer_->lines();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].tag, "ModuleOrchestrtator");
    EXPECT_EQ(recorded[0].level, level::Info);
    EXPECT_EQ(recorded[0].text, "Called global ePC_SetLogON");
    EXPECT_EQ(recorded[1].tag, "ModuleOrchestrtator");
    EXPECT_EQ(recorded[1].text, "Called global ePC_SetLogOFF");
    EXPECT_TRUE(called_.empty()) << "global commands fire no event";
}

// Does nothing, as only its address is compared.
void recordingCallback(long, long) {}

TEST_F(OrchestratorTest, CallbackAndSessionCommands) {
    auto* const callback = &recordingCallback;
    // These commands take the callback itself as the params pointer, not the address of a variable
    // that holds it.
    void* const params = reinterpret_cast<void*>(callback);
    struct Case {
        eProcessGlCommands command;
        const char* line;
    };
    const Case cases[] = {
        {ePC_SetLogFunction, "Called global ePC_SetLogFunction"},
        {ePC_SetNotifyFunction, "Called global ePC_SetNotifyFunction"},
        {ePC_SetFilePathFunction, "Called global ePC_SetFilePathFunction"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        writer_->clear();
        EXPECT_EQ(orchestrator_->callCommand(c.command, params, nullptr, nullptr, nullptr), ePCR_Done);
        EXPECT_EQ(lines(level::Info, "", "ModuleOrchestrtator"), Texts{c.line});
    }
    EXPECT_EQ(NotifyFunction::pLog(), callback);
    EXPECT_EQ(NotifyFunction::pNotify(), callback);
    EXPECT_EQ(quorvexconfig::getPathFunc(), callback);
    // The three callbacks belong to the whole process and would stay set for the tests that
    // follow.
    NotifyFunction::setLog(nullptr);
    NotifyFunction::setNotify(nullptr);
    quorvexconfig::setPathFunc(nullptr);

    // A log session keeps the lines written after it starts; its writer is added once. The session is
    // the process's own and keeps the lines of earlier runs of this test: each run writes a line of
    // its own.
    static int runs = 0;
    // The line break is part of the searched text, so that run 1 isn't found inside the line of
    // run 10.
    const std::string line = "kept 42, run " + std::to_string(++runs) + "\n";
    const auto session = common::log::globalBufferedWriter();
    EXPECT_EQ(call(ePC_SetLogSession), ePCR_Done);
    // Sent twice on purpose: if the second command added the writer again, the line below would be
    // kept twice.
    EXPECT_EQ(call(ePC_SetLogSession), ePCR_Done);
    EXPECT_TRUE(session->isEnabled());
    global_->log_internal("Session", level::Info, "kept {}, run {}", 42, runs);
    const std::string kept = session->text();
    EXPECT_NE(kept.find(line), std::string::npos) << kept;
    // The first and the last match are at the same place, so the line occurs exactly once.
    EXPECT_EQ(kept.find(line), kept.rfind(line)) << "one buffered writer, added once";
    // The session lives as long as the process, so it is detached and switched off here, or it
    // would keep the lines of later tests.
    global_->removeWriter(session);
    session->enable(false);
    EXPECT_TRUE(called_.empty());
}

}  // namespace
