// Recursive merging of jsoncpp trees and the text forms built on it.
#include "common/container/jsoncpp_merge.h"

#include "common/container/jsoncpp_convert.h"

namespace common::jsoncpp {

namespace {

// Null or an object or array without entries.
bool isEmptyTree(Json::Value const& value) {
    return value.isNull() || ((value.isObject() || value.isArray()) && value.empty());
}

}  // namespace

void merge(Json::Value& target, Json::Value const& source, bool overwrite) {
    // A null target becomes an object on its first member; any other non-object cannot take one.
    if (!source.isObject() || !(target.isObject() || target.isNull())) {
        return;
    }
    for (auto const& name : source.getMemberNames()) {
        Json::Value const& member = source[name];
        if (target.isMember(name) && target[name].isObject()) {
            merge(target[name], member, true);
        } else if (overwrite || !target.isMember(name)) {
            target[name] = member;
        }
    }
}

void merge(std::string const& first, std::string const& second, std::string& out) {
    Json::Value tree;
    Json::Value other;
    container::jsoncpp::convert(first, tree);
    container::jsoncpp::convert(second, other);
    merge(tree, other, true);
    container::jsoncpp::convert(tree, out, true, 0);
}

void merge(std::vector<std::string*> const& texts, std::string& out) {
    out.clear();
    if (texts.empty()) {
        return;
    }
    if (texts.size() == 1) {
        if (texts.front() != nullptr) {
            out = *texts.front();
        }
        return;
    }
    Json::Value tree;
    for (std::string const* text : texts) {
        if (text == nullptr || text->empty()) {
            continue;
        }
        if (isEmptyTree(tree)) {
            tree = Json::Value();
            container::jsoncpp::convert(*text, tree);
            continue;
        }
        Json::Value next;
        if (container::jsoncpp::convert(*text, next) == container::jsoncpp::parsed) {
            merge(tree, next, true);
        }
    }
    container::jsoncpp::convert(tree, out, true, 0);
}

}  // namespace common::jsoncpp
