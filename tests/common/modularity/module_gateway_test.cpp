// Tests of the module command gateway over the process-wide orchestrator: the answer 1 with null
// outputs when no module serves a command (what every caller's fallback relies on), the holder
// forms with their carrier container, borrowed outputs and null data, and the processing-time check.
#include "common/modularity/module_gateway.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/modularity/module_orchestrator.h"
#include "common/modularity/recording_module.h"

namespace {

using common::container::RclHolder;
using paravon_test::RecordingModule;

// Served only while a test has a Registered module that offers it, so the tests without such a
// module use the same number as a command nobody handles.
constexpr auto kService = static_cast<eProcessGlCommands>(5000);

// A module registered in the process-wide orchestrator for one test.
class Registered {
public:
    // Offering a command here is what makes the gateway route it to this module; the offers are
    // fixed at construction, while answers and outputs are set later through the arrow operator.
    Registered(unsigned long id, std::vector<eProcessGlCommands> offers)
        : id_(id), module_(std::make_shared<RecordingModule>(std::move(offers))) {
        // A constructor cannot use the ASSERT macros, which return from the function, so a refused
        // registration is recorded as a failure and the test goes on.
        EXPECT_TRUE(common::modularity::getOrchestrator().internalAddModule(module_, id_, "Registered", {}));
    }
    // The orchestrator outlives the test, so a module left in it would go on serving its commands
    // and spoil the later tests that expect no module to answer.
    ~Registered() { common::modularity::getOrchestrator().dropModule(id_); }
    // A copy would drop the same id when it went away, ending the registration while the first
    // object still relied on it.
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;

    RecordingModule& operator*() const { return *module_; }
    RecordingModule* operator->() const { return module_.get(); }

private:
    unsigned long id_;
    std::shared_ptr<RecordingModule> module_;
};

TEST(ModuleGateway, NoModuleAnswersOneWithNullOutputs) {
    for (const int command : {12214, 2700, 206, 0, -1}) {
        SCOPED_TRACE(command);
        void* list = nullptr;
        char* text = nullptr;
        // This form takes the addresses of the two outputs; the next call passes null for both
        // addresses and must give the same answer.
        EXPECT_EQ(moduleprocessgl::process(command, nullptr, nullptr, &list, &text), ePCR_NotHandled);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(moduleprocessgl::process(command, nullptr, nullptr, nullptr, nullptr), ePCR_NotHandled);

        // The typed form gets the output variables themselves, here with a real input list and
        // JSON text, to show that the answer does not depend on having input.
        TResultContainerList input{};
        TResultContainerList* out = nullptr;
        char* outData = nullptr;
        char data[] = "{\"fileName\":\"db.json\"}";
        EXPECT_EQ(moduleprocessgl::process(command, &input, data, out, outData), ePCR_NotHandled);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(outData, nullptr);
    }
    EXPECT_TRUE(moduleprocessgl::getCmdList().empty());
    // With nobody serving the check the time counts as not exceeded, although a module that
    // answers 1 to the same command makes it exceeded; the two cases must stay apart.
    EXPECT_FALSE(common::process::isProcessingTimeExceeded());
}

TEST(ModuleGateway, SupportedCommands) {
    // The orchestrator's answer passes through: the global commands, then what modules offer.
    EXPECT_TRUE(moduleprocessgl::isCommandSupported(ePC_SetLogOFF));
    EXPECT_FALSE(moduleprocessgl::isCommandSupported(ePC_ProcessingTime_Check));
    EXPECT_FALSE(moduleprocessgl::isCommandSupported(kService));
    Registered module(1, {kService, ePC_ModulesFree});
    EXPECT_TRUE(moduleprocessgl::isCommandSupported(kService));
    EXPECT_TRUE(moduleprocessgl::isCommandSupported(ePC_ModulesFree));
    // The list holds what modules offer and leaves out the global commands: ePC_SetLogOFF is
    // supported above but does not appear here.
    auto listed = moduleprocessgl::getCmdList();
    // Sorting makes the comparison independent of the order in which the gateway lists the
    // commands.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<eProcessGlCommands>{ePC_ModulesFree, kService}));
}

TEST(ModuleGateway, ProcessingTimeCheck) {
    struct Case {
        int answer;
        bool exceeded;
    };
    // Zero means there is time left and the other answers tried, 1 and 3, mean it is exceeded, so
    // the result is more than a test for 1.
    for (const auto& c : {Case{0, false}, Case{1, true}, Case{3, true}}) {
        SCOPED_TRACE(c.answer);
        // Built inside the loop, so that id 2 is free again before the next case and the list of
        // calls starts empty.
        Registered module(2, {ePC_ProcessingTime_Check});
        module->answers[ePC_ProcessingTime_Check] = c.answer;
        EXPECT_EQ(common::process::isProcessingTimeExceeded(), c.exceeded);
        ASSERT_EQ(module->calls.size(), 1u);
        EXPECT_EQ(module->calls[0].params, nullptr);
        EXPECT_EQ(module->calls[0].data, nullptr);
        EXPECT_EQ(module->calls[0].out, nullptr);
        EXPECT_EQ(module->calls[0].outData, nullptr);
    }
}

// Members of the packed record, read by value (a reference to them may be misaligned).
const void* bufferOf(const TResultContainer& c) {
    return c.buffer;
}
const char* xmlOf(const TResultContainer& c) {
    return c.XML_buffer;
}

// What the module saw of the input holder during the call.
struct Seen {
    // Filled from inside the call, because the gateway takes its carrier out of the input again
    // before it returns and nothing would be left to look at.
    void* params = nullptr;
    std::string data;
    bool dataNull = false;
    std::vector<TResultContainer> carriers;
};

TEST(ModuleGateway, HolderForms) {
    Registered module(3, {kService});
    unsigned char first[] = {1, 2, 3};
    unsigned char second[] = {4, 5};
    TResultContainer returned[2] = {};
    // The two containers differ in buffer, length and page index (0 and 1), so a swapped or
    // repeated entry in the output would show.
    returned[0] = {ZAVO_ResultType_Internal_ByteArray, 0, sizeof(first), first, 0, nullptr, 0, 0};
    returned[1] = {ZAVO_ResultType_Internal_ByteArray, 0, sizeof(second), second, 0, nullptr, 0, 1};
    TResultContainerList returnedList{2, returned};
    char returnedText[] = "{\"answer\":1}";
    module->outList = &returnedList;
    module->outText = returnedText;

    Seen seen;
    module->onProcess = [&seen, &module](int) {
        // Relies on the recording module having stored the call before it runs this hook, so that
        // the last entry is the current one.
        const auto& call = module->calls.back();
        seen.params = call.params;
        seen.dataNull = call.data == nullptr;
        // A std::string cannot be built from a null pointer, so null becomes empty text here and
        // dataNull keeps the two apart.
        seen.data = call.data != nullptr ? call.data : "";
        seen.carriers.clear();
        for (const auto* carrier :
             static_cast<RclHolder*>(call.params)->getRcList(ZAVO_ResultType_Internal_RclHolder)) {
            // Copies the record itself rather than its address, which would not outlive the
            // carrier's stay in the input.
            seen.carriers.push_back(*carrier);
        }
    };

    struct Case {
        const char* name;
        std::string json;
        bool carrierBefore;
    };
    const Case cases[] = {
        {"JSON text, no carrier", "{\"fileName\":\"a.json\"}", false},
        {"empty text gives null data", "", false},
        {"a carrier of the caller's own stays", "{}", true},
    };
    int foreignTarget = 0;
    unsigned char image[] = {9};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RclHolder input;
        input.addNoCopy(
            TResultContainer{ZAVO_ResultType_Internal_ByteArray, 0, sizeof(image), image, 0, nullptr, 0, 0});
        // Stands for a carrier the caller put in beforehand; its buffer points at a local int, so
        // it can be told from one that points at the output holder.
        const TResultContainer ownCarrier{
            ZAVO_ResultType_Internal_RclHolder, 0, 8, &foreignTarget, 0, nullptr, 0, 0};
        if (c.carrierBefore) {
            input.addNoCopy(ownCarrier);
        }
        RclHolder output;
        // The starting text shows whether the gateway wrote to it: replaced after a handled
        // command, still there when no module answers.
        std::string outText = "keep";

        EXPECT_EQ(moduleprocessgl::process(kService, input, c.json, output, outText), ePCR_Done);

        EXPECT_EQ(seen.params, &input);
        EXPECT_EQ(seen.dataNull, c.json.empty());
        EXPECT_EQ(seen.data, c.json);
        // One carrier in each case: the gateway adds its own when there is none and adds no second
        // one beside the caller's.
        ASSERT_EQ(seen.carriers.size(), 1u);
        if (c.carrierBefore) {
            EXPECT_EQ(bufferOf(seen.carriers[0]), &foreignTarget);
        } else {
            const TResultContainer& carrier = seen.carriers[0];
            // The carrier's buffer is the address of the output holder itself, which lets a module
            // reach the output through its input.
            EXPECT_EQ(bufferOf(carrier), &output);
            EXPECT_EQ(carrier.buf_length, 8u);
            EXPECT_EQ(carrier.light, 0u);
            EXPECT_EQ(carrier.XML_length, 0u);
            EXPECT_EQ(xmlOf(carrier), nullptr);
            EXPECT_EQ(carrier.list_idx, 0);
            EXPECT_EQ(carrier.page_idx, 0);
        }

        // The input is as it was; the output borrows the module's containers.
        EXPECT_EQ(input.hasRc(ZAVO_ResultType_Internal_RclHolder), c.carrierBefore);
        // Counts the image alone, or the image and the caller's own carrier; a count of 2 without
        // a carrier beforehand would mean the gateway's was left behind.
        EXPECT_EQ(static_cast<const TResultContainerList&>(input).Count, c.carrierBefore ? 2u : 1u);
        const auto held = output.getRcList();
        ASSERT_EQ(held.size(), 2u);
        // Comparing addresses, not bytes, is what proves that the output borrows the buffers and
        // holds no copies.
        EXPECT_EQ(bufferOf(*held[0]), first);
        EXPECT_EQ(bufferOf(*held[1]), second);
        EXPECT_EQ(held[1]->page_idx, 1);
        EXPECT_EQ(outText, returnedText);
    }
    // The output holders released nothing of the module's.
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(second[1], 5);
}

TEST(ModuleGateway, HolderFormsWithoutAModule) {
    RclHolder input;
    RclHolder output;
    std::string outText = "keep";
    EXPECT_EQ(moduleprocessgl::process(kService, input, "{}", output, outText), ePCR_NotHandled);
    EXPECT_EQ(static_cast<const TResultContainerList&>(input).Count, 0u) << "the carrier left again";
    EXPECT_EQ(static_cast<const TResultContainerList&>(output).Count, 0u);
    EXPECT_EQ(outText, "keep");
    // The shorter form, with no input holder, gives the same answer and also leaves the output
    // empty.
    EXPECT_EQ(moduleprocessgl::process(kService, "{}", output), ePCR_NotHandled);
    EXPECT_EQ(static_cast<const TResultContainerList&>(output).Count, 0u);
}

TEST(ModuleGateway, JsonAndOutputForm) {
    Registered module(4, {kService});
    // A container with a null buffer and length 0 still counts as a result, so the output is
    // expected to hold one entry.
    TResultContainer returned{ZAVO_ResultType_Internal_ByteArray, 0, 0, nullptr, 0, nullptr, 0, 0};
    TResultContainerList returnedList{1, &returned};
    module->outList = &returnedList;
    std::string data;
    module->onProcess = [&data, &module](int) { data = module->calls.back().data; };
    RclHolder output;
    EXPECT_EQ(moduleprocessgl::process(kService, "{\"docId\":5}", output), ePCR_Done);
    ASSERT_EQ(module->calls.size(), 1u);
    EXPECT_EQ(data, "{\"docId\":5}");
    // The caller gave no input holder, yet the module still receives non-null params.
    EXPECT_NE(module->calls[0].params, nullptr);
    EXPECT_EQ(static_cast<const TResultContainerList&>(output).Count, 1u);
}

TEST(ModuleGateway, FilterLogsCommands) {
    for (const int command : {203, 204, 206, 655, 914, 921, 1701, 2702, 12214, 13552}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(moduleprocessgl::filterLogsCommands(static_cast<eProcessGlCommands>(command)));
    }
    // Direct neighbours of accepted numbers, such as 205 and 207 around 206, 913 and 922 outside
    // 914 and 921, and the negative of 203, pin the edges of the filter.
    for (const int command : {0, 200, 205, 207, 913, 922, 1700, 12215, 13553, -203}) {
        SCOPED_TRACE(command);
        EXPECT_FALSE(moduleprocessgl::filterLogsCommands(static_cast<eProcessGlCommands>(command)));
    }
}

}  // namespace
