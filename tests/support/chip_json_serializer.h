// A chip-data serialiser for tests: registered for its lifetime, it hands out a fixed JSON text
// for every chip binary-data record it is asked about and counts the requests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "common/container/json/rfid_serializer.h"
#include "common/container/vendor_enums.h"

namespace paravon_test {

class ChipJsonSerializer : public IRFIDJson {
public:
    explicit ChipJsonSerializer(std::string text) : text_(std::move(text)) {
        rfidserialize::setSerialzer(this);
    }
    ~ChipJsonSerializer() { rfidserialize::setSerialzer(nullptr); }
    ChipJsonSerializer(ChipJsonSerializer const&) = delete;
    ChipJsonSerializer& operator=(ChipJsonSerializer const&) = delete;

    rapidjson::Value ToJson(TResultContainer const&, common::container::json::Allocator&) override {
        ADD_FAILURE() << "only the JSON text is asked for";
        return rapidjson::Value();
    }
    std::string ToJsonText(TResultContainer const* container) override {
        ++calls;
        EXPECT_EQ(container->result_type, RFID_ResultType_RFID_BinaryData);
        return text_;
    }

    int calls = 0;

private:
    std::string text_;
};

}  // namespace paravon_test
