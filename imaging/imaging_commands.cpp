// The command table of the imaging library's C-style entry and the free functions over it. Each
// command runs inside a Debug-level timing entry that records its result.
#include "imaging/imaging_commands.h"

#include <string>

#include <fmt/format.h>

#include "common/log/logger.h"
#include "common/log/provider.h"
#include "common/strings/unicode_utils.h"
#include "imaging/image_format.h"
#include "imaging/image_loading.h"
#include "imaging/imaging_functions.h"
#include "imaging/thread_resources.h"

namespace imaging {

namespace {

// Dispatches numbered imaging commands and wraps the loading ones in typed functions. A wrapper
// checks its pointers, packs them into a QI_Parameters record and calls ExecuteCommand; runCommand
// casts the untyped pointers back to the types the number implies and passes them to the loaders.
// Numbers it does not list go on to detail::runWriteAndBufferCommand. What a load hands out stays
// with the caller until one of the release functions frees the payload first and then the
// structure pointing to it.
constexpr const char* logTag = "Imaging";
// An infrared light: codecs that honour grey lights decode to grey under it.
constexpr uint32_t greyscaleLoadLight = ZAVO_Light_IR_Full;

eQI_Results loadFile(QI_Parameters& parameters, bool convert) {
    auto* path = static_cast<const wchar_t*>(parameters.in);
    auto** out = static_cast<TResultContainer**>(parameters.out);
    if (path == nullptr || out == nullptr) {
        return QI_Result_BadParameter;
    }
    *out = AllocateResultContainers(1);
    return read_file(path, *out, false, convert);
}

eQI_Results loadBuffer(QI_Parameters& parameters, bool convert) {
    if (parameters.in == nullptr || parameters.out == nullptr) {
        return QI_Result_BadParameter;
    }
    return OpenBufferToResultContainer(static_cast<QI_LoadFileBufferParameters*>(parameters.in),
                                       static_cast<TResultContainer**>(parameters.out), convert);
}

eQI_Results loadDirectory(QI_Parameters& parameters, bool asBytes, bool convert) {
    if (parameters.in == nullptr || parameters.out == nullptr) {
        return QI_Result_BadParameter;
    }
    // asBytes selects undecoded file bytes over decoded images, and convert selects the depth
    // conversion; the three directory commands differ just in these two flags.
    return OpenDirToResultContainerList(static_cast<const wchar_t*>(parameters.in),
                                        static_cast<TResultContainerList**>(parameters.out), asBytes,
                                        convert);
}

eQI_Results runCommand(eQI_Commands command, QI_Parameters& parameters) {
    switch (command) {
        case QI_Command_FreeBuffer:
            // A null block is an error here, whereas ReleaseContainer and ReleaseContainerList
            // accept null and return Ok.
            if (parameters.in == nullptr) {
                return QI_Result_BadParameter;
            }
            FreeMemory(static_cast<unsigned char*>(parameters.in));
            return QI_Result_Ok;
        case QI_Command_LoadFile:
            return loadFile(parameters, true);
        case QI_Command_LoadFileNoConversion:
            return loadFile(parameters, false);
        case QI_Command_LoadDirectory:
            return loadDirectory(parameters, false, true);
        case QI_Command_LoadDirectoryBuffers:
            return loadDirectory(parameters, true, true);
        case QI_Command_LoadDirectoryNoConversion:
            return loadDirectory(parameters, false, false);
        case QI_Command_GetFileInfo:
            return GetFileImageInfo(static_cast<const wchar_t*>(parameters.in),
                                    static_cast<QI_ImageInfo*>(parameters.out));
        case QI_Command_LoadBuffer:
            return loadBuffer(parameters, true);
        case QI_Command_LoadBufferNoConversion:
            return loadBuffer(parameters, false);
        case QI_Command_GetBufferInfo:
            return GetFileBufferImageInfo(static_cast<QI_LoadFileBufferParameters*>(parameters.in),
                                          static_cast<QI_ImageInfo*>(parameters.out));
        default:
            // Write commands and bare pixel buffer commands arrive here, and so does any unknown
            // number, so a new load command needs its own case above.
            return detail::runWriteAndBufferCommand(command, parameters);
    }
}

// The common checks of the wrappers that hand out a new container or list.
template <class Out>
bool canStore(const void* source, Out** out) {
    // *out must be null so that a container the caller still holds is not overwritten and lost.
    // The order matters: out is tested before it is followed.
    return source != nullptr && out != nullptr && *out == nullptr;
}

eQI_Results loadFromBuffer(const uint8_t* data, uint64_t size, uint32_t light, TResultContainer** out) {
    if (!canStore(data, out) || size == 0) {
        return QI_Result_BadParameter;
    }
    // The record lives on the stack and borrows the caller's bytes, which is enough because the
    // command finishes before this function returns. The cast is needed as the record's data
    // pointer is not const.
    QI_LoadFileBufferParameters buffer{const_cast<uint8_t*>(data), size, light};
    QI_Parameters parameters{&buffer, out};
    return ExecuteCommand(QI_Command_LoadBuffer, &parameters);
}

eQI_Results runWithOut(eQI_Commands command, const wchar_t* source, void* out) {
    // out is untyped, so the compiler cannot catch a mismatch: file commands cast it back to a
    // TResultContainer**, directory commands to a TResultContainerList**. The caller must pair
    // command and pointer correctly.
    QI_Parameters parameters{const_cast<wchar_t*>(source), out};
    return ExecuteCommand(command, &parameters);
}

eQI_Results loadDirectory(eQI_Commands command, const char* name, const wchar_t* folder,
                          TResultContainerList** out) {
    // The log entry is written before the checks, so refused calls show up too; a null folder is
    // logged as an empty text instead of being converted.
    std::string const folderText = folder != nullptr ? common::UnicodeUtils::UncheckedWStrToUtf8(folder) : "";
    common::log::logger::instance()->log_internal(logTag, common::log::level::Info, "{}(): {}", name,
                                                  folderText);
    if (!canStore(folder, out)) {
        return QI_Result_BadParameter;
    }
    return runWithOut(command, folder, out);
}

// Frees the payload of a container the library handed out: its raw image or its file bytes.
void releasePayload(TResultContainer& container) {
    // The type decides how the buffer is freed: a raw image goes through ReleaseRawImage, file
    // bytes are one plain block. For other types the buffer is left as it is. Clearing the pointer
    // keeps a container that outlives this call from referring to freed memory.
    if (container.result_type == ZAVO_ResultType_RawImage) {
        ReleaseRawImage(static_cast<TRawImageContainer*>(container.buffer));
        container.buffer = nullptr;
    } else if (container.result_type == ZAVO_ResultType_FileImage) {
        FreeMemory(static_cast<unsigned char*>(container.buffer));
        container.buffer = nullptr;
    }
}

}  // namespace

eQI_Results ExecuteCommand(eQI_Commands command, QI_Parameters* parameters) {
    // Declared before the timing entry, which is given this variable and records it when the scope
    // ends. The command's result must therefore be assigned here, not returned directly. If a
    // command throws, the variable still holds BadParameter.
    eQI_Results result = QI_Result_BadParameter;
    auto const scope = common::log::make_provider_result(
        result, fmt::format("imaging:ExecuteCommand({})", static_cast<int32_t>(command)),
        common::log::level::Debug);
    if (parameters != nullptr) {
        result = runCommand(command, *parameters);
    }
    return result;
}

eQI_Results LoadFromFile(const wchar_t* path, TResultContainer** out) {
    if (!canStore(path, out)) {
        return QI_Result_BadParameter;
    }
    return runWithOut(QI_Command_LoadFile, path, out);
}

eQI_Results LoadFromFile(const char* path, TResultContainer** out) {
    // Checked before the text is converted; the test of out is left to the wide overload.
    if (path == nullptr) {
        return QI_Result_BadParameter;
    }
    std::wstring const wide = common::UnicodeUtils::Utf8ToWStr(path);
    return LoadFromFile(wide.c_str(), out);
}

eQI_Results LoadFromFileNoConversion(const wchar_t* path, TResultContainer** out) {
    if (!canStore(path, out)) {
        return QI_Result_BadParameter;
    }
    return runWithOut(QI_Command_LoadFileNoConversion, path, out);
}

eQI_Results LoadFromBuffer(const uint8_t* data, uint64_t size, TResultContainer** out) {
    return loadFromBuffer(data, size, 0, out);
}

eQI_Results LoadFromBufferGrayscale(const uint8_t* data, uint64_t size, TResultContainer** out) {
    // The light is the sole difference from LoadFromBuffer, which passes 0.
    return loadFromBuffer(data, size, greyscaleLoadLight, out);
}

eQI_Results LoadDirectory(const wchar_t* folder, TResultContainerList** out) {
    return loadDirectory(QI_Command_LoadDirectory, "LoadDirectory", folder, out);
}

eQI_Results LoadDirectoryBuffers(const wchar_t* folder, TResultContainerList** out) {
    return loadDirectory(QI_Command_LoadDirectoryBuffers, "LoadDirectoryBuffers", folder, out);
}

eQI_Results ReleaseContainer(TResultContainer* container) {
    if (container == nullptr) {
        return QI_Result_Ok;
    }
    // The payload goes first, because its address is read from the container that the next line
    // frees.
    releasePayload(*container);
    FreeMemory(reinterpret_cast<unsigned char*>(container));
    return QI_Result_Ok;
}

eQI_Results ReleaseContainerList(TResultContainerList* list) {
    if (list == nullptr) {
        return QI_Result_Ok;
    }
    if (list->List != nullptr) {
        // Payloads are freed one by one, but the containers themselves lie in a single array
        // block, so they are released together after the loop and not through ReleaseContainer.
        for (uint32_t i = 0; i < list->Count; ++i) {
            releasePayload(list->List[i]);
        }
        FreeMemory(reinterpret_cast<unsigned char*>(list->List));
    }
    // FreeMemory leaves blocks alone that the registry does not hold. A list structure owned by
    // the caller therefore survives this call, and these two lines leave it empty instead of
    // pointing at a freed array.
    list->List = nullptr;
    list->Count = 0;
    FreeMemory(reinterpret_cast<unsigned char*>(list));
    return QI_Result_Ok;
}

}  // namespace imaging
