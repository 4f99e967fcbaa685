// The configuration file over a RapidJSON document. SaveConfig writes a new file beside the old
// one, syncs it and renames it over the old one, so a crash or a full disk never leaves a
// truncated configuration that would keep the service from starting.
#include "DeviceService/paravon_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <easylogging++.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/container/json/bounded_parse.h"
#include "common/fs/file_descriptor.h"

struct ParavonConfig::Document {
    rapidjson::Document json;
};

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a write must reach: the target of a link, so that a linked configuration stays linked.
std::string resolvedTarget(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// Replaces the file at `path` with `bytes`: written to a new file in the same folder, synced, given
// the old file's mode and owner and renamed over it. On any failure the old file stays as it was.
bool replaceFile(const std::string& path, const std::string& bytes) {
    // A file we may not write keeps its content, as it would with a plain truncating write.
    {
        common::fs::FileDescriptor probe(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
        if (!probe.valid() && errno != ENOENT) {
            LOG(ERROR) << "Can't open config file for write";
            return false;
        }
    }
    const std::string target = resolvedTarget(path);
    const std::string folder = folderOf(target);
    std::string temporary = target + ".XXXXXX";
    common::fs::FileDescriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!out.valid()) {
        LOG(ERROR) << "Can't open config file for write";
        return false;
    }
    struct stat old {};
    bool ok = common::fs::writeAll(out.get(), bytes.data(), bytes.size());
    if (ok && ::stat(target.c_str(), &old) == 0) {
        ok = ::fchmod(out.get(), old.st_mode & 07777) == 0;
        // Only root may give the file away; anyone else keeps the old file's owner only when it was theirs.
        if (ok && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
            (void)::fchown(out.get(), old.st_uid, old.st_gid);
        }
    }
    ok = ok && ::fsync(out.get()) == 0;
    ok = out.close() && ok;
    if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0) {
        LOG(ERROR) << "Can't write config file: " << std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    common::fs::FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) {
        ::fsync(dir.get());
    }
    return true;
}

}  // namespace

ParavonConfig& ParavonConfig::get() {
    static ParavonConfig instance;
    return instance;
}

ParavonConfig::ParavonConfig() : document_(std::make_unique<Document>()) {}

ParavonConfig::~ParavonConfig() = default;

bool ParavonConfig::Init(const std::string& path) {
    activePath_ = path.empty() ? defaultPath_ : path;
    std::ifstream file(activePath_, std::ios::binary);
    if (!file.is_open()) {
        LOG(ERROR) << "Can't open config file for read";
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that does not parse, or holds anything but an object, leaves everything as it was.
    auto parsed = std::make_unique<Document>();
    const auto result = common::container::json::ParseBounded(parsed->json, text.data(), text.size());
    if (!result.IsError() && parsed->json.IsObject()) {
        document_ = std::move(parsed);
        initialized_ = true;
    }
    return initialized_;
}

namespace {

// The first member of that name, or null (also while nothing was loaded).
const rapidjson::Value* findMember(bool initialized, const rapidjson::Document& document, const char* name) {
    if (!initialized) {
        return nullptr;
    }
    const auto member = document.FindMember(name);
    return member != document.MemberEnd() ? &member->value : nullptr;
}

}  // namespace

bool ParavonConfig::GetBool(const char* name, bool& value) const {
    const rapidjson::Value* member = findMember(initialized_, document_->json, name);
    if (member == nullptr || !member->IsBool()) {
        LOG(ERROR) << "Wrong BOOL property requested: " << name;
        return false;
    }
    value = member->GetBool();
    return true;
}

bool ParavonConfig::GetInt(const char* name, int& value) const {
    // Only integers that fit: a fraction or a 64-bit number is refused like a wrong type.
    const rapidjson::Value* member = findMember(initialized_, document_->json, name);
    if (member == nullptr || !member->IsInt()) {
        LOG(ERROR) << "Wrong INT property requested: " << name;
        return false;
    }
    value = member->GetInt();
    return true;
}

bool ParavonConfig::Has(const char* name) const {
    return findMember(initialized_, document_->json, name) != nullptr;
}

bool ParavonConfig::GetString(const char* name, std::string& value) const {
    const rapidjson::Value* member = findMember(initialized_, document_->json, name);
    if (member == nullptr || !member->IsString()) {
        LOG(ERROR) << "Wrong STRING property requested: " << name;
        return false;
    }
    value.assign(member->GetString(), member->GetStringLength());
    return true;
}

namespace {

// Puts `value` under `name`: into the first member of that name, or into a new last member.
bool setMember(bool initialized, rapidjson::Document& document, const char* name, rapidjson::Value value) {
    if (!initialized) {
        LOG(ERROR) << "ParavonConfig was not initialized";
        return false;
    }
    auto& allocator = document.GetAllocator();
    const auto member = document.FindMember(name);
    if (member != document.MemberEnd()) {
        member->value = value;
    } else {
        document.AddMember(rapidjson::Value(name, allocator), value, allocator);
    }
    return true;
}

}  // namespace

bool ParavonConfig::SetBool(const char* name, bool value) {
    return setMember(initialized_, document_->json, name, rapidjson::Value(value));
}

bool ParavonConfig::SetInt(const char* name, int value) {
    return setMember(initialized_, document_->json, name, rapidjson::Value(value));
}

bool ParavonConfig::SetString(const char* name, const std::string& value) {
    auto& allocator = document_->json.GetAllocator();
    return setMember(
        initialized_, document_->json, name,
        rapidjson::Value(value.data(), static_cast<rapidjson::SizeType>(value.size()), allocator));
}

bool ParavonConfig::SaveConfig() {
    if (!initialized_) {
        LOG(ERROR) << "ParavonConfig was not initialized. Can't save";
        return false;
    }
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    document_->json.Accept(writer);
    return replaceFile(activePath_, std::string(text.GetString(), text.GetSize()));
}
