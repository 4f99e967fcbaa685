// Infrared visibility descriptions as JSON text: the written text, counts against list lengths,
// zero-filled elements, texts that are not objects, and counts that the list cannot back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/container/json/ir_visibility_json.h"

namespace {

using namespace common::container::json;

// A description read from JSON, its element array freed when it goes.
struct ReadDescription {
    // Count starts at -5 and List at null, so a read that returns early can be told from one that
    // stored a count of 0. The malformed texts rely on this.
    IRVisibilityDesc description{-5, nullptr};
    bool result = false;
    explicit ReadDescription(std::string text) { result = FromJson(text, description); }
    // The description does not own its elements, so this wrapper does. Tests with no list pass
    // null here, and delete[] on null does nothing.
    ~ReadDescription() { delete[] static_cast<IRVisibilityelementDesc*>(description.List); }
    const IRVisibilityelementDesc* list() const { return description.List; }
};

TEST(IrVisibilityJson, WrittenText) {
    IRVisibilityDesc empty{0, nullptr};
    EXPECT_EQ(ToJson(&empty), "{\"Count\":0,\"List\":[]}");
    IRVisibilityelementDesc element{{10, 20, 30, 40}, 3, 1, 0, 50};
    IRVisibilityDesc one{1, &element};
    const std::string text = ToJson(&one);
    EXPECT_EQ(text,
              "{\"Count\":1,\"List\":[{\"elementRect\":{\"bottom\":40,\"left\":10,\"right\":30,\"top\":20},"
              "\"elementType\":3,\"visibilityFlag\":1,\"criticalyFlag\":0,\"threshold\":50}]}");
    // Reading the text and writing it again compares all the members at once, including those of
    // elementRect, without naming the fields.
    ReadDescription back(text);
    ASSERT_TRUE(back.result);
    EXPECT_EQ(ToJson(&back.description), text);
    // The count is written as stored even though no elements back it, and a null list becomes an
    // empty array, not null.
    IRVisibilityDesc nullList{3, nullptr};
    EXPECT_EQ(ToJson(&nullList), "{\"Count\":3,\"List\":[]}");
}

TEST(IrVisibilityJson, CountsAndLists) {
    const std::string element = "{\"elementType\":4,\"threshold\":9}";
    struct Case {
        std::string text;
        bool result;
        int32_t count;
        bool list;
        int32_t lastType;  // type of the last allocated element
    };
    // Extra elements are dropped (Count 2 with three), missing ones stay zero (Count 2 with one).
    // An absent or negative Count gives 0 with a list still allocated, and 2000000000 over one
    // element is cut to 1. Without List the read fails, yet Count 2 is already stored.
    const Case cases[] = {
        {"{\"Count\":2,\"List\":[" + element + "," + element + "," + element + "]}", true, 2, true, 4},
        {"{\"Count\":2,\"List\":[" + element + "]}", true, 2, true, 0},
        {"{\"List\":[]}", true, 0, true, 0},
        {"{\"Count\":2}", false, 2, false, 0},
        {"{\"Count\":-3,\"List\":[" + element + "]}", true, 0, true, 0},
        {"{\"Count\":2000000000,\"List\":[" + element + "]}", true, 1, true, 4},
        {"{\"Count\":1,\"List\":[7]}", true, 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ReadDescription read(c.text);
        EXPECT_EQ(read.result, c.result);
        EXPECT_EQ(read.description.Count, c.count);
        EXPECT_EQ(read.list() != nullptr, c.list);
        // With a count of 0 the index below would be -1.
        if (read.list() != nullptr && c.count > 0) {
            EXPECT_EQ(read.list()[c.count - 1].elementType, c.lastType);
        }
    }
    for (const char* text : {"[]", "{}", "not json", ""}) {
        SCOPED_TRACE(text);
        ReadDescription read(text);
        EXPECT_FALSE(read.result);
        // Still -5, so these texts are refused before Count is written, unlike {"Count":2} above.
        EXPECT_EQ(read.description.Count, -5);
        EXPECT_EQ(read.list(), nullptr);
    }
}

TEST(IrVisibilityJson, ElementIsZeroFilledFirst) {
    IRVisibilityelementDesc element{{1, 2, 3, 4}, 5, 6, 7, 8};
    rapidjson::Document seven;
    seven.Parse("7");
    // The number is refused, yet the old 5 and 1 are gone: the element is cleared before the kind
    // of the value is tested.
    EXPECT_FALSE(FromJson(seven, element));
    EXPECT_EQ(element.elementType, 0);
    EXPECT_EQ(element.elementRect.left, 0);
    rapidjson::Document partial;
    // Neither -1 for the unsigned threshold nor an array for the rectangle fails the element. Both
    // members are passed over and stay zero, while the signed flag takes -2.
    partial.Parse("{\"threshold\":-1,\"visibilityFlag\":-2,\"elementRect\":[1]}");
    EXPECT_TRUE(FromJson(partial, element));
    EXPECT_EQ(element.threshold, 0u);
    EXPECT_EQ(element.visibilityFlag, -2);
}

}  // namespace
