// A test stand-in for the module that hands out document descriptions by document id (command
// 2700 of the module bus): it answers {"id": N} with the bytes of the file "N.json" of a folder, or
// of a text set in the test, as a byte-array record, and records every id it was asked for.
#pragma once

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/reader.h>
#include <json/value.h>

#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"
#include "common/modularity/module_orchestrator.h"
#include "common/modularity/process_function.h"

namespace paravon_test {

class DescriptionFilesModule : public moduleprocessgl::IProcessFunction {
public:
    // `folder` may be empty when every description is set with `serve`.
    explicit DescriptionFilesModule(std::string folder) : folder_(std::move(folder)) {
        commands = {ePC_Resource_GetFile};
    }

    // A description text for the id in place of (or besides) the folder's files.
    void serve(int id, std::string text) { texts_[id] = std::move(text); }

    int process(int, void*, char* data, void** out, char**) override {
        int id = 0;
        if (!idOf(data, id)) {
            return ePCR_NotHandled;
        }
        asked.push_back(id);
        std::string text;
        if (!find(id, text) || out == nullptr) {
            return ePCR_NotHandled;
        }
        text_ = std::move(text);
        record_ = TResultContainer{};
        record_.result_type = ZAVO_ResultType_Internal_ByteArray;
        record_.buf_length = static_cast<uint32_t>(text_.size());
        record_.buffer = text_.data();
        list_ = {1, &record_};
        *out = &list_;
        return ePCR_Done;
    }

    // The ids asked for, in order.
    std::vector<int> asked;

private:
    static bool idOf(char const* data, int& id) {
        if (data == nullptr) {
            return false;
        }
        Json::Value request;
        Json::CharReaderBuilder const builder;
        std::unique_ptr<Json::CharReader> const reader(builder.newCharReader());
        std::string const text(data);
        if (!reader->parse(text.data(), text.data() + text.size(), &request, nullptr) ||
            !request.isObject() || !request.isMember("id") || !request["id"].isInt()) {
            return false;
        }
        id = request["id"].asInt();
        return true;
    }

    bool find(int id, std::string& text) const {
        auto const served = texts_.find(id);
        if (served != texts_.end()) {
            text = served->second;
            return true;
        }
        if (folder_.empty()) {
            return false;
        }
        std::ifstream file(folder_ + "/" + std::to_string(id) + ".json", std::ios::binary);
        if (!file) {
            return false;
        }
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        return true;
    }

    std::string folder_;
    std::map<int, std::string> texts_;
    std::string text_;
    TResultContainer record_{};
    TResultContainerList list_{};
};

// Keeps a DescriptionFilesModule on the module bus for its lifetime.
class ServedDescriptions {
public:
    explicit ServedDescriptions(std::string folder, unsigned long moduleId = 0x2700)
        : module_(std::make_shared<DescriptionFilesModule>(std::move(folder))), moduleId_(moduleId) {
        added_ = common::modularity::getOrchestrator().internalAddModule(module_, moduleId_,
                                                                         "DescriptionFiles", {});
    }
    ~ServedDescriptions() { common::modularity::getOrchestrator().dropModule(moduleId_); }
    ServedDescriptions(ServedDescriptions const&) = delete;
    ServedDescriptions& operator=(ServedDescriptions const&) = delete;

    bool added() const { return added_; }
    DescriptionFilesModule& module() { return *module_; }

private:
    std::shared_ptr<DescriptionFilesModule> module_;
    unsigned long moduleId_;
    bool added_ = false;
};

}  // namespace paravon_test
