// The imaging module's two commands. Loads try the named sources in a fixed order and fall back
// to decoding the image files carried in the input list; every image the library loads is
// copied into the module's holder and released through the library at once.
#include "imaging/imaging_module.h"

#include <cstring>
#include <string>

#include <json/value.h>

#include "common/container/jsoncpp_convert.h"
#include "common/strings/unicode_utils.h"
#include "imaging/image_format.h"
#include "imaging/image_samples.h"
#include "imaging/imaging_commands.h"
#include "imaging/imaging_owners.h"
#include "rclhelp/container_list.h"

namespace imaging {

namespace {

// Turns a bus command into calls on the imaging library. process takes the "imaging" member out of
// the JSON text and hands it, with the input list, to load or save. load tries filePath, dirPath
// and samplePath, stopping at the first success, then files; the input list's encoded images are
// decoded only if the result left by these sources is not Ok. Loaded images are copied into
// holder_, and *out points at its list. save tries a single file first and turns to the folder
// when that did not succeed.
constexpr int32_t fileQuality = 75;
constexpr int32_t defaultFolderQuality = 80;

// The member of an object; null for a missing member and for a value that is no object.
const Json::Value* member(const Json::Value& object, const char* name) {
    // The pointer leads into the object itself, so the object must outlive it. The isObject test
    // comes first because find throws on values such as arrays.
    return object.isObject() ? object.find(name, name + std::strlen(name)) : nullptr;
}

// The member's text when it is a string, else empty.
std::string stringMember(const Json::Value& object, const char* name) {
    const Json::Value* text = member(object, name);
    // The type is tested because asString would turn a number into text. Callers treat an empty
    // result like a missing member.
    return text != nullptr && text->isString() ? text->asString() : std::string();
}

// Returns the value rather than its number, so that callers can tell a missing member from 0.
// Values such as -1, 1.5 or "7" count as missing.
const Json::Value* unsignedMember(const Json::Value& object, const char* name) {
    const Json::Value* number = member(object, name);
    return number != nullptr && number->isUInt() ? number : nullptr;
}

std::wstring wide(const std::string& text) {
    return common::UnicodeUtils::Utf8ToWStr(text);
}

}  // namespace

Imaging::Imaging() {
    commands = {ePC_ModulesInit, ePC_ModulesFree, ePC_Imaging_Load, ePC_Imaging_Save};
}

Imaging::~Imaging() = default;

int Imaging::process(int command, void* params, char* data, void** out, char**) {
    if (command != ePC_Imaging_Load && command != ePC_Imaging_Save) {
        return QI_Result_Ok;
    }
    Json::Value parameters;
    // Parameters stay null for missing or empty text, for a document that is no object and for one
    // without "imaging". save then refuses the call, and load needs an input list.
    if (data != nullptr && *data != '\0') {
        Json::Value const document = common::container::jsoncpp::convert(data);
        if (document.isObject()) {
            parameters = document.get("imaging", Json::Value());
        }
    }
    auto* input = static_cast<TResultContainerList*>(params);
    return command == ePC_Imaging_Load ? load(parameters, input, out) : save(parameters, input);
}

// Emptying the holder ends the life of the images an earlier load gave out. Within one load, each
// source that fills the holder clears it first, so images of two sources never mix.
common::container::RclHolder& Imaging::clearedHolder() {
    if (holder_ == nullptr) {
        holder_ = std::make_shared<common::container::RclHolder>();
    }
    holder_->clear();
    return *holder_;
}

// Dereferences holder_, so clearedHolder must have run before. The const is cast off because *out
// is a plain void pointer.
void* Imaging::holderList() const {
    return const_cast<TResultContainerList*>(&static_cast<const TResultContainerList&>(*holder_));
}

int Imaging::save(const Json::Value& parameters, TResultContainerList* input) {
    if (!parameters.isObject() || input == nullptr) {
        return QI_Result_BadParameter;
    }
    std::string const filePath = stringMember(parameters, "filePath");
    // The single file gets only the first raw image; the folder command below receives the whole
    // list.
    TResultContainer* image = rclhelp::findFirstContainer(input, ZAVO_ResultType_RawImage);
    if (!filePath.empty() && image != nullptr) {
        // A failed write is not returned: control goes on to the folder, if one is named.
        if (WriteToFile(wide(filePath).c_str(), *image) == QI_Result_Ok) {
            return QI_Result_Ok;
        }
    }
    std::string const dirPath = stringMember(parameters, "dirPath");
    if (!dirPath.empty()) {
        eQI_ImageFormats format = QI_Format_Unknown;
        if (member(parameters, "format") != nullptr) {
            format = GetFormatFromFileExtension(wide(stringMember(parameters, "format")).c_str());
        }
        // A missing format, one that is not a string and a text that maps to no known format all
        // end up as JPEG.
        if (format == QI_Format_Unknown) {
            format = QI_Format_Jpeg;
        }
        const Json::Value* quality = unsignedMember(parameters, "quality");
        // The record below keeps only a pointer to this text, so it needs a named variable that
        // lives until the command has run.
        std::wstring const folder = wide(dirPath);
        // The record's image field is typed as a single container, but for the folder command it
        // carries the list, hence the reinterpret_cast. A given quality of 0 is passed on as 0;
        // only a missing or unsuitable one becomes 80.
        QI_SaveFileParameters save{
            static_cast<uint32_t>(format),
            quality != nullptr ? static_cast<int32_t>(quality->asUInt()) : defaultFolderQuality,
            reinterpret_cast<TResultContainer*>(input),
            folder.c_str(),
            nullptr,
            nullptr};
        QI_Parameters command{&save, nullptr};
        ExecuteCommand(QI_Command_SaveDirectory, &command);
    }
    return QI_Result_Ok;
}

int Imaging::load(const Json::Value& parameters, TResultContainerList* input, void** out) {
    // out is required in both cases. An "imaging" object can do without an input list, but null
    // parameters or a value such as "imaging": 5 cannot.
    bool const present = parameters.isNull() ? input != nullptr && out != nullptr
                                             : out != nullptr && (input != nullptr || parameters.isObject());
    if (!present) {
        return QI_Result_BadParameter;
    }
    // Starts as a failure so that the input list is decoded when no source is named at all.
    eQI_Results result = QI_Result_BadParameter;

    std::string const filePath = stringMember(parameters, "filePath");
    if (!filePath.empty()) {
        TResultContainer* loaded = nullptr;
        result = LoadFromFile(wide(filePath).c_str(), &loaded);
        // Owns the container whatever the result, so a failed load is released too. On success the
        // holder needs a copy, because the original goes at the end of this block.
        LibraryContainer const container(loaded);
        if (result == QI_Result_Ok) {
            clearedHolder().addCopy(*container);
            *out = holderList();
            return QI_Result_Ok;
        }
    }
    // The folder and the sample hand out a list.
    auto const loadList = [&](const std::string& path, auto&& loader) {
        TResultContainerList* loaded = nullptr;
        // This is the outer result, captured by reference: a failed folder or sample leaves its
        // code there for the test before the input list is decoded.
        result = loader(wide(path).c_str(), &loaded);
        LibraryList const list(loaded);
        if (result != QI_Result_Ok) {
            return false;
        }
        clearedHolder().addCopy(list.get());
        *out = holderList();
        return true;
    };
    std::string const dirPath = stringMember(parameters, "dirPath");
    if (!dirPath.empty() && loadList(dirPath, [](const wchar_t* path, TResultContainerList** list) {
            return LoadDirectory(path, list);
        })) {
        return QI_Result_Ok;
    }
    std::string const samplePath = stringMember(parameters, "samplePath");
    if (!samplePath.empty() && loadList(samplePath, [](const wchar_t* path, TResultContainerList** list) {
            return LoadSample(path, list, true);
        })) {
        return QI_Result_Ok;
    }

    const Json::Value* files = member(parameters, "files");
    // Entries are independent: one without a path or one that fails to load is skipped, and the
    // rest are still added.
    if (files != nullptr && files->isArray()) {
        common::container::RclHolder& holder = clearedHolder();
        for (const Json::Value& file : *files) {
            std::string const path = stringMember(file, "path");
            if (path.empty()) {
                continue;
            }
            TResultContainer* loaded = nullptr;
            result = LoadFromFile(wide(path).c_str(), &loaded);
            LibraryContainer const container(loaded);
            if (result != QI_Result_Ok) {
                continue;
            }
            // Light and page are set before addCopy, since the holder keeps a copy and later
            // changes to this container would not reach it. Without these members the values from
            // the load stay.
            if (const Json::Value* light = unsignedMember(file, "light")) {
                container->light = light->asUInt();
            }
            if (const Json::Value* page = unsignedMember(file, "page")) {
                container->page_idx = static_cast<int32_t>(page->asUInt());
            }
            holder.addCopy(*container);
        }
        *out = holderList();
    }

    if (input != nullptr && result != QI_Result_Ok) {
        common::container::RclHolder& holder = clearedHolder();
        for (TResultContainer* file : rclhelp::findContainer(*input, ZAVO_ResultType_Internal_ByteArray)) {
            if (file->buffer == nullptr || file->buf_length == 0) {
                continue;
            }
            TResultContainer* decoded = nullptr;
            // The result is kept apart from the outer one, so an undecodable entry is skipped and
            // the loop goes on.
            eQI_Results const decodedResult =
                LoadFromBuffer(static_cast<const uint8_t*>(file->buffer), file->buf_length, &decoded);
            LibraryContainer const container(decoded);
            if (decodedResult != QI_Result_Ok) {
                continue;
            }
            // The decoded image is a new container, so the light and page of the entry it came
            // from are carried over before the copy is made.
            container->light = file->light;
            container->page_idx = file->page_idx;
            holder.addCopy(*container);
            *out = holderList();
        }
    }
    return QI_Result_Ok;
}

}  // namespace imaging
