// Tests of the module container with a small test module that records every call it receives and
// answers from a script: initialisation and release bookkeeping, the initialisation event, the
// arguments passed on, moves, and a module that throws.
#include "common/modularity/module_container.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "common/modularity/recording_module.h"

namespace {

using common::modularity::internal::ModuleContainer;

using paravon_test::Call;
using paravon_test::RecordingModule;

// The tests send commands to a container wrapped around a recording module, which notes each call
// and answers from a table set by the test. The container keeps a record of its own: whether it is
// initialised, the result of the initialisation and the last result. That record decides whether
// the next initialisation command, 205, reaches the module or is answered in its place; the
// release command, 206, resets it. Tests therefore compare three things: what the container
// returns, what it recorded and what the module saw. The fixture adds a fourth, the states
// announced by the initialisation event.
struct Fixture {
    explicit Fixture(std::map<int, int> answers = {}) : module(std::make_shared<RecordingModule>()) {
        module->answers = std::move(answers);
        // The listener keeps a pointer to this fixture, so a fixture must not be copied or moved
        // after construction.
        container.initializedEvent() += [this](bool state) { fired.push_back(state); };
    }

    std::shared_ptr<RecordingModule> module;
    // The initializer reads module, and members are initialised in order of declaration, so module
    // has to stay declared above the container.
    ModuleContainer container{module, "Recorder", {ePC_Initializer_Priority}};
    std::vector<bool> fired;
};

TEST(ModuleContainer, StartsUninitialised) {
    auto module =
        std::make_shared<RecordingModule>(std::vector<eProcessGlCommands>{ePC_ModulesInit, ePC_Imaging_Load});
    const ModuleContainer container(module, "Recorder", {ePC_Resource_GetFile});
    EXPECT_EQ(container.name(), "Recorder");
    EXPECT_EQ(container.requiredCommands(), std::vector<eProcessGlCommands>{ePC_Resource_GetFile});
    // Equal addresses show that the container hands out the module's own command list and not a
    // copy.
    EXPECT_EQ(&container.availableCommands(), &module->commands);
    EXPECT_FALSE(container.initialized());
    // Both results read as done before anything has run, so initialized() is what tells a fresh
    // container from an initialised one.
    EXPECT_EQ(container.initResult(), ePCR_Done);
    EXPECT_EQ(container.lastResult(), ePCR_Done);
    EXPECT_TRUE(module->calls.empty());
}

// The answers 0 and 6 count as success; 1 and a module's own code such as 3 count as failure.
// Either way the caller gets the module's number unchanged.
TEST(ModuleContainer, InitialisationAnswers) {
    struct Case {
        const char* name;
        int answer;
        bool initialised;
    };
    const Case cases[] = {
        {"0 succeeds", 0, true},
        {"6 succeeds", 6, true},
        {"1 fails", 1, false},
        {"a module's own code fails", 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f({{ePC_ModulesInit, c.answer}});
        EXPECT_EQ(f.container.call(ePC_ModulesInit, nullptr, nullptr, nullptr, nullptr), c.answer);
        EXPECT_EQ(f.container.initialized(), c.initialised);
        EXPECT_EQ(f.container.initResult(), c.answer);
        EXPECT_EQ(f.container.lastResult(), c.answer);

        // Once initialised, 205 answers from the record; otherwise every 205 reaches the module.
        EXPECT_EQ(f.container.call(ePC_ModulesInit, nullptr, nullptr, nullptr, nullptr), c.answer);
        EXPECT_EQ(f.container.init(nullptr, nullptr), c.initialised);
        // The test asks three times: twice through call and once through init. A success is
        // answered from the record after the first, while a failure is not remembered as final, so
        // the module is tried again each time.
        const std::vector<int> expectedCalls =
            c.initialised ? std::vector<int>{205} : std::vector<int>{205, 205, 205};
        EXPECT_EQ(f.module->commandsCalled(), expectedCalls);
        // The event fires once for each 205 that reaches the module, failures included, and stays
        // silent when the record answers.
        EXPECT_EQ(f.fired, std::vector<bool>(expectedCalls.size(), c.initialised));
    }
}

// A module cannot refuse its release. It answers 3 here, yet the caller gets ePCR_Done, the
// container becomes uninitialised and the initialisation result is reset. The 3 survives in
// lastResult.
TEST(ModuleContainer, FreeAlwaysUninitialises) {
    Fixture f({{ePC_ModulesFree, 3}});
    ASSERT_TRUE(f.container.init(nullptr, nullptr));
    // Four different addresses, so a swapped or dropped argument shows in the recorded call.
    int params = 0;
    char data[] = "{}";
    void* list = nullptr;
    char* text = nullptr;
    EXPECT_EQ(f.container.call(ePC_ModulesFree, &params, data, &list, &text), ePCR_Done);
    EXPECT_EQ(f.container.lastResult(), 3);
    EXPECT_EQ(f.container.initResult(), ePCR_Done);
    EXPECT_FALSE(f.container.initialized());
    // This refers to an element of the module's call list, which may move when another call is
    // recorded. Its fields are therefore compared before the next command, and the later release
    // gets a reference of its own.
    const Call& freeCall = f.module->calls.back();
    EXPECT_EQ(freeCall.params, &params);
    EXPECT_EQ(freeCall.data, data);
    EXPECT_EQ(freeCall.out, &list);
    EXPECT_EQ(freeCall.outData, &text);

    // The next 205 reaches the module again; free() sends 206 without arguments.
    EXPECT_TRUE(f.container.init(nullptr, nullptr));
    f.container.free();
    EXPECT_FALSE(f.container.initialized());
    EXPECT_EQ(f.container.lastResult(), 3);
    EXPECT_EQ(f.module->commandsCalled(), (std::vector<int>{205, 206, 205, 206}));
    const Call& bare = f.module->calls.back();
    EXPECT_EQ(bare.params, nullptr);
    EXPECT_EQ(bare.data, nullptr);
    EXPECT_EQ(bare.out, nullptr);
    EXPECT_EQ(bare.outData, nullptr);
    EXPECT_EQ(f.fired, (std::vector<bool>{true, true})) << "a release fires nothing";
}

TEST(ModuleContainer, InitPassesNoOutputsWhileCallPassesTheCallers) {
    // A failing answer keeps the container uninitialised, so the second 205 reaches the module too
    // and both ways of sending it can be compared.
    Fixture f({{ePC_ModulesInit, 1}});
    int params = 0;
    char data[] = "{\"a\":1}";
    void* list = nullptr;
    char* text = nullptr;
    EXPECT_FALSE(f.container.init(&params, data));
    EXPECT_EQ(f.container.call(ePC_ModulesInit, &params, data, &list, &text), 1);
    ASSERT_EQ(f.module->calls.size(), 2u);
    const Call& viaInit = f.module->calls[0];
    EXPECT_EQ(viaInit.params, &params);
    EXPECT_EQ(viaInit.data, data);
    EXPECT_EQ(viaInit.out, nullptr);
    EXPECT_EQ(viaInit.outData, nullptr);
    const Call& viaCall = f.module->calls[1];
    EXPECT_EQ(viaCall.out, &list);
    EXPECT_EQ(viaCall.outData, &text);
    // The module wrote its own list and text through the caller's pointers, so outputs come back
    // even though the answer was a failure.
    EXPECT_EQ(list, &f.module->list);
    EXPECT_EQ(text, f.module->text);
}

TEST(ModuleContainer, OtherCommandsPassThroughWithoutBookkeeping) {
    // Initialising with 6 instead of 0 makes the recorded result differ from the 42 that follows,
    // so any overwriting would show.
    Fixture f({{ePC_ModulesInit, 6}, {ePC_Imaging_Save, 42}});
    ASSERT_TRUE(f.container.init(nullptr, nullptr));
    void* list = nullptr;
    EXPECT_EQ(f.container.call(ePC_Imaging_Save, nullptr, nullptr, &list, nullptr), 42);
    EXPECT_EQ(list, &f.module->list);
    EXPECT_EQ(f.container.lastResult(), 6);
    EXPECT_EQ(f.container.initResult(), 6);
    EXPECT_TRUE(f.container.initialized());
}

TEST(ModuleContainer, CallCommandBypassesTheBookkeeping) {
    Fixture f({{ePC_ModulesInit, 6}, {ePC_ModulesFree, 9}});
    ASSERT_TRUE(f.container.init(nullptr, nullptr));
    // After the change, a 205 that went through the bookkeeping would either be answered with the
    // recorded 6 or turn the container uninitialised.
    f.module->answers[ePC_ModulesInit] = 2;
    // callCommand goes straight to the module: it gets the 205 although the container is
    // initialised, and the 206 after it leaves the container initialised. Results and event stay
    // as init left them.
    EXPECT_EQ(f.container.callCommand(ePC_ModulesInit, nullptr, nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(f.container.callCommand(ePC_ModulesFree, nullptr, nullptr, nullptr, nullptr), 9);
    EXPECT_TRUE(f.container.initialized());
    EXPECT_EQ(f.container.initResult(), 6);
    EXPECT_EQ(f.container.lastResult(), 6);
    EXPECT_EQ(f.module->commandsCalled(), (std::vector<int>{205, 205, 206}));
    EXPECT_EQ(f.fired, std::vector<bool>{true});
}

TEST(ModuleContainer, Setters) {
    Fixture f({{ePC_ModulesInit, 0}});
    // Setting the initialisation result does what a module's answer would: it stores both results,
    // derives the state from the value and fires the event.
    f.container.setInitResult(static_cast<eProcessCommandsResult>(2));
    EXPECT_EQ(f.fired, std::vector<bool>{false});
    EXPECT_EQ(f.container.initResult(), 2);
    EXPECT_EQ(f.container.lastResult(), 2);

    // This changes the flag alone and leaves the failing result 2 recorded. From then on call
    // answers with that 2 while init reports true, both without asking the module.
    f.container.setInitialized(true);
    EXPECT_EQ(f.container.call(ePC_ModulesInit, nullptr, nullptr, nullptr, nullptr), 2);
    EXPECT_TRUE(f.container.init(nullptr, nullptr));
    EXPECT_TRUE(f.module->calls.empty());
    EXPECT_EQ(f.fired, std::vector<bool>{false}) << "setInitialized fires nothing";

    // The last result can change without touching the initialisation result, whereas setInitResult
    // writes both.
    f.container.setLastResult(static_cast<eProcessCommandsResult>(11));
    EXPECT_EQ(f.container.lastResult(), 11);
    EXPECT_EQ(f.container.initResult(), 2);
    f.container.setInitResult(ePCR_InitAccepted);
    EXPECT_TRUE(f.container.initialized());
    EXPECT_EQ(f.fired, (std::vector<bool>{false, true}));
}

// The exception passes through both call and init. State, last result and event are touched only
// after the module has answered, so a throw leaves them alone and a later 205 can try again.
TEST(ModuleContainer, ThrowingModuleLeavesTheRecordAsItWas) {
    Fixture f;
    f.module->throwOn = ePC_ModulesInit;
    EXPECT_THROW(f.container.call(ePC_ModulesInit, nullptr, nullptr, nullptr, nullptr), std::runtime_error);
    EXPECT_THROW(f.container.init(nullptr, nullptr), std::runtime_error);
    EXPECT_FALSE(f.container.initialized());
    EXPECT_EQ(f.container.lastResult(), ePCR_Done);
    EXPECT_TRUE(f.fired.empty());
}

TEST(ModuleContainer, Moves) {
    auto first = std::make_shared<RecordingModule>(std::vector<eProcessGlCommands>{ePC_Imaging_Load});
    auto second = std::make_shared<RecordingModule>();
    ModuleContainer source(first, "First", {ePC_Resource_GetFile});
    // Done before the listener is attached, so sourceFired starts out empty.
    source.setInitResult(ePCR_InitAccepted);
    std::vector<bool> sourceFired;
    source.initializedEvent() += [&sourceFired](bool state) { sourceFired.push_back(state); };

    ModuleContainer moved(std::move(source));
    EXPECT_EQ(moved.object(), first);
    EXPECT_EQ(moved.name(), "First");
    EXPECT_EQ(moved.requiredCommands(), std::vector<eProcessGlCommands>{ePC_Resource_GetFile});
    EXPECT_TRUE(moved.initialized());
    EXPECT_EQ(moved.initResult(), ePCR_InitAccepted);
    // Fires the event of the new container. Listeners attached to the source are not carried over
    // by move construction, so whoever needs them must subscribe again.
    moved.setInitResult(ePCR_Done);
    EXPECT_TRUE(sourceFired.empty()) << "the moved-to container starts with a new event";

    // A moved-from container can still be asked: it has no module, reports empty command lists and
    // answers a command with ePCR_NotHandled instead of reaching for a null object.
    EXPECT_EQ(source.object(), nullptr);
    EXPECT_TRUE(source.requiredCommands().empty());
    EXPECT_TRUE(source.availableCommands().empty());
    EXPECT_EQ(source.call(ePC_Imaging_Load, nullptr, nullptr, nullptr, nullptr), ePCR_NotHandled);

    ModuleContainer target(second, "Second", {ePC_Text_Font});
    std::vector<bool> targetFired;
    target.initializedEvent() += [&targetFired](bool state) { targetFired.push_back(state); };
    // Unlike construction, move assignment has an existing event to consider. Module, required
    // commands and state come from the right-hand side, while the target's own event and its
    // listeners remain.
    target = std::move(moved);
    EXPECT_EQ(target.object(), first);
    EXPECT_EQ(target.name(), "First");
    EXPECT_EQ(moved.name(), "Second") << "move assignment exchanges the names";
    EXPECT_EQ(moved.object(), nullptr);
    EXPECT_TRUE(moved.requiredCommands().empty());
    EXPECT_EQ(target.requiredCommands(), std::vector<eProcessGlCommands>{ePC_Resource_GetFile});
    EXPECT_TRUE(target.initialized());
    // The count of 1 is the test's own pointer, so the replaced module is let go at once and not
    // parked in the moved-from container.
    EXPECT_EQ(second.use_count(), 1) << "the target's former module is released";
    target.setInitResult(ePCR_NotHandled);
    // The single entry comes from setInitResult, which means the assignment itself fired nothing.
    EXPECT_EQ(targetFired, std::vector<bool>{false}) << "the target keeps its event";
}

}  // namespace
