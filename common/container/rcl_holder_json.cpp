// The holder's JSON reading and writing through the result JSON codec. Kept apart from the
// holder's bookkeeping so that only programs that read or write holders as JSON link the codec.
#include "common/container/rcl_holder.h"
#include "common/container/rcl_json.h"

namespace common::container {

namespace {

class ResultJsonCodec final : public IRclJsonCodec {
public:
    std::string write(TResultContainerList const& list) const override { return json::ToJson(list); }
    bool read(std::string const& text, RclHolder& holder) const override {
        return json::FromJson(text, holder);
    }
};

}  // namespace

IRclJsonCodec const& resultJsonCodec() {
    static ResultJsonCodec const codec;
    return codec;
}

std::string RclHolder::toJson() const {
    return toJson(resultJsonCodec());
}

bool RclHolder::fromJson(std::string const& text) {
    return fromJson(text, resultJsonCodec());
}

bool RclHolder::toJsonFile(std::string const& path) const {
    return toJsonFile(path, resultJsonCodec());
}

bool RclHolder::fromJsonFile(std::string const& path) {
    return fromJsonFile(path, resultJsonCodec());
}

}  // namespace common::container
