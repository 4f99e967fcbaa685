// Tests of the orchestrator debugger: the "QUORVEX_LOG" switch, the name map, the exact lines of
// its slots and of `log`, level filtering, concurrent slots, and demangling checked against c++filt.
#include "common/modularity/orchestrator_debugger.h"

#include <chrono>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "common/log/log_test_support.h"
#include "support/tools.h"

namespace {

using common::log::level;
using common::log::logger;
using common::modularity::ModuleOrchestratorDebugger;
using paravon_test::RecordingWriter;

// The process-wide logger switched on at Debug with a recording writer for one test; a private
// logger is what the debuggers under test switch.
class DebuggerTest : public ::testing::Test {
protected:
    // Both the writer and the logger are set to Debug, because the slots of the debugger write at
    // that level and either of the two could hold the lines back.
    void SetUp() override {
        writer_->lvl(level::Debug);
        global_->enable(true);
        global_->lvl(level::Debug);
        global_->addWriter(writer_);
    }
    // The logger is shared by the process, so it goes back to Info and off. These are fixed
    // values, not the ones found in SetUp.
    void TearDown() override {
        global_->removeWriter(writer_);
        global_->lvl(level::Info);
        global_->enable(false);
    }

    // Texts of the "Modularity" lines at `lvl`, in order.
    std::vector<std::string> lines(level lvl = level::Debug) const {
        std::vector<std::string> texts;
        for (const auto& line : writer_->lines) {
            if (line.tag == "Modularity" && line.level == lvl) {
                texts.push_back(line.text);
            }
        }
        return texts;
    }

    // Receives only the environment switch. The lines of the debuggers go to the process-wide
    // logger, which is why the tests read writer_ and not this logger's writer.
    std::shared_ptr<logger> privateLogger_ = std::make_shared<logger>(std::make_shared<RecordingWriter>());
    std::shared_ptr<logger> global_ = logger::instance();
    std::shared_ptr<RecordingWriter> writer_ = std::make_shared<RecordingWriter>();
};

using Texts = std::vector<std::string>;

TEST_F(DebuggerTest, EnvironmentSwitchesTheLoggerOnForGood) {
    struct Case {
        const char* name;
        const char* value;  // null: not in the environment
        bool onBefore;
        bool onAfter;
        bool lockedAfter;
    };
    const Case cases[] = {
        {"absent, off", nullptr, false, false, false},
        {"absent, on", nullptr, true, true, false},
        {"present and empty", "", false, true, true},
        {"present with a value", "0", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        paravon_test::ScopedEnv env("QUORVEX_LOG", c.value);
        // A fresh logger for each case, since a lock left by one case would carry over to the
        // next. It gets its state before the debugger is built, because the constructor applies
        // the switch.
        auto log = std::make_shared<logger>(std::make_shared<RecordingWriter>());
        log->enable(c.onBefore);
        ModuleOrchestratorDebugger debugger(log);
        EXPECT_EQ(log->isEnabled(), c.onAfter);
        EXPECT_EQ(log->isEnableLocked(), c.lockedAfter);
        // Tries to turn the logger the other way. Without the variable it follows, so the case
        // that was off goes on. With the variable it is locked and stays on, even for the value
        // "0", as presence decides and not the value.
        log->enable(!c.onAfter);
        EXPECT_EQ(log->isEnabled(), c.lockedAfter ? c.onAfter : !c.onAfter);
    }
}

TEST_F(DebuggerTest, LoadedAndUnloadedLines) {
    { ModuleOrchestratorDebugger debugger(privateLogger_); }
    EXPECT_EQ(lines(), (Texts{"Debugger loaded", "Debugger unloaded"}));
}

TEST_F(DebuggerTest, SlotLinesAndNames) {
    ModuleOrchestratorDebugger debugger(privateLogger_);
    // Drops the line written by the constructor, so that the list below starts with the first
    // slot.
    writer_->lines.clear();
    const auto command = static_cast<eProcessGlCommands>(5000);

    EXPECT_EQ(debugger.getModuleName(0x2a), "Unknown");
    debugger.slotModuleAdded(0x2a, "Alpha");
    debugger.slotCommandRegistered(command, 0x2a);
    // The line shows the name just passed, Beta, but the map keeps the first name for an id. The
    // following registration is therefore still written with Alpha.
    debugger.slotModuleAdded(0x2a, "Beta");
    EXPECT_EQ(debugger.getModuleName(0x2a), "Alpha");
    EXPECT_EQ(debugger.name(0x2a), "Alpha");
    debugger.slotCommandRegistered(command, 0x2a);
    // An id without a name is written as Unknown, and one wider than 32 bits keeps all its hex
    // digits. Commands are written in decimal.
    debugger.slotCommandRegistered(ePC_ModulesInit, 0xdeadbeefcafeUL);
    debugger.slotCommandUnregistered(command);
    debugger.slotCalledUnknownCommand(ePC_ProcessingTime_Check);
    debugger.slotModuleRemoved(0x2a);
    EXPECT_EQ(debugger.getModuleName(0x2a), "Unknown");
    // The first removal wrote Alpha, so the name is read before it is erased. Removing the id
    // again is allowed and falls back to Unknown.
    debugger.slotModuleRemoved(0x2a);

    EXPECT_EQ(lines(), (Texts{
                           "Added 'Alpha' (ID 2a)",
                           "Registrered 5000 <- 'Alpha' (ID 2a)",
                           "Added 'Beta' (ID 2a)",
                           "Registrered 5000 <- 'Alpha' (ID 2a)",
                           "Registrered 205 <- 'Unknown' (ID deadbeefcafe)",
                           "Unregistrered 5000",
                           "Unregistered command call '12214' detected",
                           "Removed 'Alpha' (ID 2a)",
                           "Removed 'Unknown' (ID 2a)",
                       }));
}

TEST_F(DebuggerTest, NameMapOperations) {
    ModuleOrchestratorDebugger debugger(privateLogger_);
    writer_->lines.clear();
    debugger.addModuleName(1, "One");
    debugger.addModuleName(1, "Uno");
    debugger.addModuleName(2, "Two");
    // Removing an id that was not added has no effect on the other names.
    debugger.removeModuleName(3);
    debugger.removeModuleName(2);
    EXPECT_EQ(debugger.name(1), "One");
    EXPECT_EQ(debugger.name(2), "Unknown");
    EXPECT_TRUE(lines().empty()) << "the name map operations write no line";
}

TEST_F(DebuggerTest, LogFormatsAndLevels) {
    ModuleOrchestratorDebugger debugger(privateLogger_);
    writer_->lines.clear();
    // Raising the level to Info hides the slot lines and the last log call, which are at Debug.
    global_->lvl(level::Info);
    debugger.slotModuleAdded(7, "Hidden");
    // The command is formatted as its number, so the enum can be passed without a cast.
    debugger.log(level::Warning, "Command {} not registered from any known modules",
                 ePC_ProcessingTime_Check);
    debugger.log(level::Warning, "Unknown module requested (ID {:0x})", 0xABCUL);
    debugger.log(level::Info, "took {}", std::chrono::milliseconds(15));
    debugger.log(level::Debug, "hidden {}", 1);
    EXPECT_TRUE(lines(level::Debug).empty());
    EXPECT_EQ(lines(level::Warning), (Texts{"Command 12214 not registered from any known modules",
                                            "Unknown module requested (ID abc)"}));
    EXPECT_EQ(lines(level::Info), (Texts{"took 15ms"}));

    global_->enable(false);
    debugger.log(level::FatalError, "never {}", 1);
    // Two warnings and one info line in all, whatever their tag. A disabled logger drops even a
    // FatalError.
    EXPECT_EQ(writer_->lines.size(), 3u);
}

TEST_F(DebuggerTest, SlotsFromSeveralThreads) {
    ModuleOrchestratorDebugger debugger(privateLogger_);
    writer_->lines.clear();
    {
        std::vector<std::jthread> threads;
        for (unsigned long t = 0; t < 4; ++t) {
            // The thread number is captured by value because the loop goes on changing t while the
            // threads run. The debugger is shared by reference on purpose.
            threads.emplace_back([&debugger, t] {
                for (unsigned long i = 0; i < 100; ++i) {
                    // Only eight ids for 100 rounds, so the four threads keep adding and removing
                    // the same entries of the name map.
                    const unsigned long id = i % 8;
                    debugger.slotModuleAdded(id, "M" + std::to_string(t));
                    debugger.slotCommandRegistered(static_cast<eProcessGlCommands>(i), id);
                    debugger.slotModuleRemoved(id);
                }
            });
        }
    }
    // Four threads, 100 rounds and three lines a round make 1200. The inner block has joined the
    // threads by now, so no line is still to come.
    EXPECT_EQ(lines().size(), 1200u);
    // Each thread removes an id after adding it, so whatever the interleaving, no name is left
    // once all have ended.
    for (unsigned long id = 0; id < 8; ++id) {
        EXPECT_EQ(debugger.name(id), "Unknown");
    }
}

namespace sample {
// Gives the test a mangled name with a namespace and a nested template argument.
template <class T>
struct Module {};
}  // namespace sample

TEST(Demangle, AgreesWithCxxFilt) {
    if (!paravon_test::haveTool("c++filt")) {
        GTEST_SKIP() << "c++filt (binutils) is not installed";
    }
    const std::string mangledNames[] = {
        typeid(ModuleOrchestratorDebugger).name(),
        typeid(sample::Module<std::vector<int>>).name(),
        typeid(std::string).name(),
    };
    for (const auto& mangled : mangledNames) {
        SCOPED_TRACE(mangled);
        // The -t option makes c++filt decode bare type names, which lack the _Z prefix of
        // functions. The quotes keep the shell from touching the name.
        auto filt = paravon_test::runTool("c++filt -t '" + mangled + "'");
        ASSERT_TRUE(filt.ok);
        while (!filt.output.empty() && filt.output.back() == '\n') {
            filt.output.pop_back();
        }
        const auto readable = common::modularity::demangle(mangled.c_str());
        EXPECT_EQ(readable, filt.output);
        // c++filt echoes what it can't decode, so equal results alone could mean that neither side
        // decoded anything.
        EXPECT_NE(readable, mangled);
    }
}

TEST(Demangle, PlainWordsStayAsTheyAre) {
    // Text that isn't a valid mangled name comes back unchanged, so plain module names can go
    // through demangle too. The lone prefix _Z is such a case.
    for (const char* word : {"Alpha", "", "_Z", "ModuleOrchestrator"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(common::modularity::demangle(word), word);
    }
    // A nested type name, in which each part follows its length: 6 for common, 10 for modularity
    // and 26 for the class.
    EXPECT_EQ(common::modularity::demangle("N6common10modularity26ModuleOrchestratorDebuggerE"),
              "common::modularity::ModuleOrchestratorDebugger");
}

}  // namespace
