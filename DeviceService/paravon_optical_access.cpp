// The optical adapter's answers to result queries after a scan or processing: verified text
// fields, the text or address of one result, the light and page of a page image, barcode modules,
// and the library's page, file and graphic-field images as byte arrays.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_fileio.h"
#include "DeviceService/paravon_optical.h"
#include "DeviceService/paravon_results_folder.h"
#include "DeviceService/quorvex_sdk_helper.h"
#include "common/container/raw_image.h"
#include "common/container/records.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int64_t kImageFile = 0x20000;

// Hands the bytes over where they lie; none for a null pointer or a zero length.
void hand(const ParavonOptical::ByteReader& read, const void* data, uint64_t length) {
    if (data == nullptr || length == 0) {
        read(nullptr, 0);
        return;
    }
    read(static_cast<const unsigned char*>(data), static_cast<std::size_t>(length));
}

// A reader that keeps a copy of the bytes in `out`.
ParavonOptical::ByteReader copyInto(Bytes& out) {
    return [&out](const unsigned char* data, std::size_t size) {
        if (data != nullptr) {
            out.assign(data, data + size);
        }
    };
}

// What the library gets for the client's "file" text: nothing for an empty text or one that could
// name a place outside the working or results folder, else a private copy at least as large as the
// result record the library may write through it. The client's own string is never handed over.
std::vector<char> fileArgument(const std::string& file) {
    if (file.empty() || file.find('/') != std::string::npos || file.find("..") != std::string::npos ||
        file.find('\0') != std::string::npos) {
        return {};
    }
    std::vector<char> buffer(std::max(file.size() + 1, sizeof(TResultContainer)), '\0');
    std::copy(file.begin(), file.end(), buffer.begin());
    return buffer;
}

void* argumentOf(std::vector<char>& buffer) {
    return buffer.empty() ? nullptr : buffer.data();
}

bool isLibraryError(uint64_t answer) {
    return answer >= 0xFFFFFFF7u && answer <= 0xFFFFFFFFu;
}

}  // namespace

std::string ParavonOptical::GetTextFieldByType(long type) {
    return VerifiedFieldValue(type, std::nullopt, 0);
}

std::string ParavonOptical::GetTextFieldByTypeAndLCID(long type, long lcid) {
    return VerifiedFieldValue(type, lcid, 0);
}

std::string ParavonOptical::VerifiedFieldValue(long type, std::optional<long> lcid, long source) {
    if (connected()) {
        AnalyseWhenMissing();
    }
    const LibraryCall call(*this);
    if (!connected()) {
        return {};
    }
    const TListVerifiedFields* fields = VerifiedFields();
    if (fields == nullptr || fields->pFieldMaps == nullptr) {
        return {};
    }
    std::string value;
    for (uint32_t i = 0; i < fields->Count; ++i) {
        const TVerifiedFieldMap& entry = fields->pFieldMaps[i];
        if (static_cast<long>(entry.FieldType) != type || (lcid.has_value() && entry.wLCID != *lcid)) {
            continue;
        }
        value = QuorvexSdkHelper::GetValueFromVerifiedField(&entry, source);
    }
    return value;
}

std::string ParavonOptical::GetTextFieldByTypeAndSource(long type, long source, bool sourceOriginal,
                                                        long lcid) {
    const LibraryCall call(*this);
    if (!connected()) {
        return {};
    }
    if (sourceOriginal) {
        const TDocVisualExtendedField* field =
            QuorvexSdkHelper::GetTextFieldFromContainerList(ResultsList(), type, source, lcid, -1);
        return field != nullptr && field->Buf_Text != nullptr ? std::string(field->Buf_Text) : std::string();
    }
    return VerifiedFieldValue(type, lcid, source);
}

uint32_t ParavonOptical::CheckReaderImageLight(long index) {
    const LibraryCall call(*this);
    if (!connected()) {
        return 0;
    }
    const TResultContainer* image = CheckResultRecord(1, index, 0);
    return image != nullptr ? image->light : 0;
}

uint32_t ParavonOptical::CheckReaderImagePageIndex(long index) {
    const LibraryCall call(*this);
    if (!connected()) {
        return 0;
    }
    const TResultContainer* image = CheckResultRecord(1, index, 0);
    return image != nullptr ? static_cast<uint32_t>(image->page_idx) : 0;
}

uint64_t ParavonOptical::CheckReaderResult(long type, long index, long output, std::string& file) {
    const LibraryCall call(*this);
    if (!call || !connected() || _CheckResult == nullptr) {
        return 0;
    }
    std::vector<char> parameter = fileArgument(file);
    // A record of a processing that starts meanwhile is not kept: it belongs to the document replaced.
    const uint64_t generation = ResultsGeneration();
    void* answer = CheckResult(type, index, output, argumentOf(parameter));
    const auto word = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(answer));
    if (AsRecord(answer) != nullptr) {
        KeepHandedOut(generation, word);
    }
    return word;
}

uint64_t ParavonOptical::CheckReaderResultFromList(long container, long output, std::string& file) {
    const LibraryCall call(*this);
    if (!call || !connected() || _CheckResultFromList == nullptr) {
        return 0;
    }
    // Only a record this adapter handed out since the results were last cleared is given back to
    // the library; any other number would be read as an address.
    const auto handle = static_cast<uint64_t>(container);
    if (!IsHandedOut(handle)) {
        return 0;
    }
    std::vector<char> parameter = fileArgument(file);
    // The library reads the record's list index, which a walk over the same record may be moving.
    const std::lock_guard<std::mutex> walks(graphicsWalkMutex_);
    return static_cast<uint64_t>(
        CheckResultFromList(reinterpret_cast<TResultContainer*>(handle), output, argumentOf(parameter)));
}

std::string ParavonOptical::CheckReaderResultInternal(long type, long index, long output) {
    return GetReaderResult(type, index, output);
}

std::string ParavonOptical::GetReaderResult(long type, long index, long output) {
    const LibraryCall call(*this);
    if (!call || !connected() || _CheckResult == nullptr) {
        return {};
    }
    void* answer = CheckResult(type, index, output, nullptr);
    const auto word = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(answer));
    if (static_cast<int64_t>(word) <= 0 || isLibraryError(word)) {
        return {};
    }
    const TResultContainer* record = AsRecord(answer);
    if (record == nullptr || record->result_type != type) {
        return {};
    }
    std::string text = record->XML_buffer != nullptr ? std::string(record->XML_buffer) : std::string();

    const std::string folder = reader_->GetProperty<std::string>("saveResultsPath");
    if (!folder.empty() && fileIo_ && paravon::IsUsableResultsFolder(folder)) {
        for (const auto& [setting, form] :
             {std::pair{"XMLResults", int64_t{0x10000}}, std::pair{"JSONResults", int64_t{0x80000}}}) {
            if (!reader_->GetProperty<bool>(setting)) {
                continue;
            }
            if (const TResultContainer* saved = CheckResultRecord(type, index, form)) {
                fileIo_->WriteContainerAsync(folder, *saved, static_cast<eZAVO_OutputFormat>(form));
            }
        }
    }
    return text;
}

uint32_t ParavonOptical::GetBarcodeModuleCount() {
    const LibraryCall call(*this);
    const uint32_t count = IsReaderResultTypeAvailable(5);
    for (uint32_t i = 0; i < count; ++i) {
        const TResultContainer* result = CheckResultRecord(5, i, 0);
        if (result != nullptr && result->buffer != nullptr) {
            return static_cast<const TDocBarCodeInfo*>(result->buffer)->nFields;
        }
    }
    return 0;
}

std::vector<unsigned char> ParavonOptical::GetBarcodeModuleDataByIdx(long index) {
    Bytes answer;
    GetBarcodeModuleDataByIdx(index, copyInto(answer));
    return answer;
}

void ParavonOptical::GetBarcodeModuleDataByIdx(long index, const ByteReader& read) {
    const LibraryCall call(*this);
    const uint32_t count = IsReaderResultTypeAvailable(5);
    for (uint32_t i = 0; i < count; ++i) {
        const TResultContainer* result = CheckResultRecord(5, i, 0);
        if (result == nullptr || result->buffer == nullptr) {
            continue;
        }
        const auto* info = static_cast<const TDocBarCodeInfo*>(result->buffer);
        if (index < 0 || static_cast<uint64_t>(index) >= info->nFields || info->pArrayFields == nullptr) {
            continue;
        }
        const TDocBarCodeField& field = info->pArrayFields[index];
        if (field.bcCountModule <= 0 || field.bcDataModule == nullptr) {
            continue;
        }
        const TIP_DECODE_MODULE& module = field.bcDataModule[0];
        hand(read, module.mData, module.mLength > 0 ? static_cast<uint32_t>(module.mLength) : 0);
        return;
    }
    read(nullptr, 0);
}

std::vector<unsigned char> ParavonOptical::GetReaderBitmapImage(long index) {
    Bytes answer;
    GetReaderBitmapImage(index, copyInto(answer));
    return answer;
}

void ParavonOptical::GetReaderBitmapImage(long index, const ByteReader& read) {
    const LibraryCall call(*this);
    if (static_cast<unsigned long>(index) >= IsReaderResultTypeAvailable(1)) {
        read(nullptr, 0);
        return;
    }
    const TResultContainer* image = CheckResultRecord(1, index, kImageFile);
    if (image == nullptr || image->result_type != 1) {
        read(nullptr, 0);
        return;
    }
    hand(read, image->buffer, image->buf_length);
}

std::vector<unsigned char> ParavonOptical::GetReaderBitmapImageByLightIndex(long light) {
    return GetReaderBitmapImageByLightIndexAndPageIndex(light, -1);
}

void ParavonOptical::GetReaderBitmapImageByLightIndex(long light, const ByteReader& read) {
    GetReaderBitmapImageByLightIndexAndPageIndex(light, -1, read);
}

std::vector<unsigned char> ParavonOptical::GetReaderBitmapImageByLightIndexAndPageIndex(long light,
                                                                                        long page) {
    Bytes answer;
    GetReaderBitmapImageByLightIndexAndPageIndex(light, page, copyInto(answer));
    return answer;
}

void ParavonOptical::GetReaderBitmapImageByLightIndexAndPageIndex(long light, long page,
                                                                  const ByteReader& read) {
    const LibraryCall call(*this);
    // The last matching image wins. The images are walked from the last one, so the bytes handed
    // over are those of the library's latest answer, which a later call could replace.
    const TResultContainer* found = nullptr;
    const uint32_t count = IsReaderResultTypeAvailable(1);
    for (uint32_t i = count; i-- > 0 && found == nullptr;) {
        const TResultContainer* image = CheckResultRecord(1, i, kImageFile);
        if (image != nullptr && image->light == static_cast<uint32_t>(light) &&
            (page == -1 || image->page_idx == page)) {
            found = image;
        }
    }
    if (found == nullptr) {
        read(nullptr, 0);
        return;
    }
    hand(read, found->buffer, found->buf_length);
}

std::vector<unsigned char> ParavonOptical::GetReaderFileImage(long index) {
    Bytes answer;
    GetReaderFileImage(index, copyInto(answer));
    return answer;
}

void ParavonOptical::GetReaderFileImage(long index, const ByteReader& read) {
    const LibraryCall call(*this);
    // Bounded by the number of file images themselves.
    if (static_cast<unsigned long>(index) >= IsReaderResultTypeAvailable(2)) {
        read(nullptr, 0);
        return;
    }
    const TResultContainer* image = CheckResultRecord(2, index, kImageFile);
    if (image == nullptr) {
        read(nullptr, 0);
        return;
    }
    hand(read, image->buffer, image->buf_length);
}

std::vector<unsigned char> ParavonOptical::GetReaderFileImageByLightIndex(long light) {
    return GetReaderFileImageByLightIndexAndPageIndex(light, -1);
}

void ParavonOptical::GetReaderFileImageByLightIndex(long light, const ByteReader& read) {
    GetReaderFileImageByLightIndexAndPageIndex(light, -1, read);
}

std::vector<unsigned char> ParavonOptical::GetReaderFileImageByLightIndexAndPageIndex(long light, long page) {
    Bytes answer;
    GetReaderFileImageByLightIndexAndPageIndex(light, page, copyInto(answer));
    return answer;
}

void ParavonOptical::GetReaderFileImageByLightIndexAndPageIndex(long light, long page,
                                                                const ByteReader& read) {
    const LibraryCall call(*this);
    const uint32_t count = IsReaderResultTypeAvailable(2);
    const TResultContainer* found = nullptr;
    for (uint32_t i = 0; i < count && found == nullptr; ++i) {
        const TResultContainer* image = CheckResultRecord(2, i, kImageFile);
        if (image != nullptr && image->light == static_cast<uint32_t>(light) &&
            (page == -1 || image->page_idx == page)) {
            found = image;
        }
    }
    if (found == nullptr) {
        read(nullptr, 0);
        return;
    }
    if (reader_->GetProperty<bool>("SaveImages") && fileIo_) {
        // Under the results folder, never the working folder. The file is written later, from
        // a copy of its own.
        const std::string folder = reader_->GetProperty<std::string>("saveResultsPath");
        if (!folder.empty() && paravon::IsUsableResultsFolder(folder)) {
            Bytes copy;
            hand(copyInto(copy), found->buffer, found->buf_length);
            fileIo_->WriteBufferAsync(
                folder + "/file_" + std::to_string(page) + "_" + std::to_string(light) + ".jpg", copy);
        }
    }
    hand(read, found->buffer, found->buf_length);
}

std::vector<unsigned char> ParavonOptical::GetGraphicFieldByTypeAndSource(long type, long source) {
    Bytes answer;
    GetGraphicFieldByTypeAndSource(type, source, copyInto(answer));
    return answer;
}

void ParavonOptical::GetGraphicFieldByTypeAndSource(long type, long source, const ByteReader& read) {
    const LibraryCall call(*this);
    // The last result holding a field of the type wins; walked from the last one, as above.
    const TResultContainer* found = nullptr;
    const uint32_t count = IsReaderResultTypeAvailable(source);
    for (uint32_t i = count; i-- > 0 && found == nullptr;) {
        const TResultContainer* result = CheckResultRecord(source, i, 0);
        if (result == nullptr || result->buffer == nullptr) {
            continue;
        }
        const auto* info = static_cast<const TDocGraphicsInfo*>(result->buffer);
        for (uint32_t k = 0; info->pArrayFields != nullptr && k < info->nFields; ++k) {
            if (info->pArrayFields[k].FieldType == type) {
                found = result;
                break;
            }
        }
    }
    if (found == nullptr) {
        read(nullptr, 0);
        return;
    }
    hand(read, found->buffer, found->buf_length);
}

std::vector<unsigned char> ParavonOptical::GetReaderGraphicsFileImageByFieldType(long type) {
    Bytes answer;
    GetReaderGraphicsFileImageByFieldType(type, copyInto(answer));
    return answer;
}

void ParavonOptical::GetReaderGraphicsFileImageByFieldType(long type, const ByteReader& read) {
    const LibraryCall call(*this);
    if (!call || _CheckResultFromList == nullptr) {
        read(nullptr, 0);
        return;
    }
    // The last result holding the field wins. The results are walked from the last one, so the
    // bytes handed over are those of the library's latest answer, which a later call could replace.
    const uint32_t count = IsReaderResultTypeAvailable(6);
    for (uint32_t i = count; i-- > 0;) {
        TResultContainer* graphics = CheckResultRecord(6, i, 0);
        if (graphics == nullptr || graphics->result_type != 6 || graphics->buffer == nullptr) {
            continue;
        }
        // The walk ends at the result's own field count as well as at the first empty field.
        const uint32_t fields = static_cast<const TDocGraphicsInfo*>(graphics->buffer)->nFields;
        TResultContainer out{};
        ListWalk walk(*this);
        for (uint32_t k = 0; k < fields; ++k) {
            walk.Point(graphics, static_cast<int32_t>(k));
            const int64_t fieldType = CheckResultFromList(graphics, kImageFile, &out);
            if (fieldType <= 0 || out.buf_length == 0) {
                break;
            }
            if (fieldType == type && out.buffer != nullptr) {
                hand(read, out.buffer, out.buf_length);
                return;
            }
            if (out.buffer == nullptr) {
                break;
            }
        }
    }
    read(nullptr, 0);
}

std::vector<unsigned char> ParavonOptical::GetReaderGraphicsBitmapByFieldType(long type) {
    const LibraryCall call(*this);
    Bytes answer;
    if (IsReaderResultTypeAvailable(6) == 0) {
        return answer;
    }
    const TResultContainer* graphics = CheckResultRecord(6, 0, 0);
    if (graphics == nullptr || graphics->buffer == nullptr) {
        return answer;
    }
    const auto* info = static_cast<const TDocGraphicsInfo*>(graphics->buffer);
    for (uint32_t k = 0; info->pArrayFields != nullptr && k < info->nFields; ++k) {
        const TDocGraphicField& field = info->pArrayFields[k];
        if (field.FieldType != type || field.image.bmi == nullptr) {
            continue;
        }
        // The 40-byte bitmap header and the 4 bytes after it, then the pixel bytes: as many as the
        // header's image size says, worked out from the sides when it says 0, never past the rows.
        const auto* header = reinterpret_cast<const unsigned char*>(field.image.bmi);
        const uint64_t imageSize = common::container::dibPixelBytes(field.image.bmi->bmiHeader);
        answer.assign(header, header + 44);
        if (field.image.bits != nullptr) {
            answer.insert(answer.end(), field.image.bits, field.image.bits + imageSize);
        }
    }
    return answer;
}
