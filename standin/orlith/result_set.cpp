// Building the records of one result set from the fixture: page images decoded into raw-image
// records, text, barcode, graphics, quality, candidate, verified-field and authenticity records,
// and the XML and JSON forms written from them, all in the set's arena.
#include "standin/orlith/result_set.h"

#include <algorithm>
#include <cstring>

#include "common/container/bitmap_info.h"
#include "common/container/records_authenticity.h"
#include "common/container/records_barcode.h"
#include "common/container/records_candidates.h"
#include "common/container/records_graphics.h"
#include "common/container/records_mrz.h"
#include "common/container/records_text.h"
#include "common/container/records_text_result.h"
#include "standin/orlith/joined_pages.h"
#include "standin/orlith/jpeg_image.h"
#include "standin/orlith/result_forms.h"

namespace orlith_standin {

namespace {

// The order in which results other than page images are announced and listed.
int rankOf(int32_t type) {
    // Types earlier in the table sort first: type 3 gets rank 0, type 17 rank 1 and type 15 rank
    // 7. The loop bound has to match the number of values here when a type is added.
    static const int32_t order[] = {3, 17, 5, 6, 7, 9, 20, 15};
    for (int i = 0; i < 8; ++i) {
        if (order[i] == type) {
            return i;
        }
    }
    // Unlisted types, such as 19, share rank 8 and so come after the listed ones.
    return 8;
}

// An empty name gives empty bytes without touching the disk, so fields without an image need no
// check at the call.
std::string fileIn(const Fixture& fixture, const std::string& name) {
    if (name.empty()) {
        return {};
    }
    // A name starting with a slash is taken as an absolute path, others are relative to the
    // fixture's folder. front() relies on the empty name having been turned away above.
    return ReadWholeFile(name.front() == '/' ? name : fixture.folder + "/" + name);
}

// Copies at most 255 bytes and writes no terminator itself, so the destination must already be
// zeroed for the name to end properly.
void copyName(char (&out)[256], const std::string& name) {
    const size_t n = std::min(name.size(), sizeof(out) - 1);
    std::memcpy(out, name.data(), n);
}

// The four numbers are read as left, top, right, bottom. A list of another length gives an
// all-zero rectangle instead of a partly filled one.
tagRECT rectOf(const FieldFixture& field) {
    tagRECT rect{};
    if (field.rect.size() == 4) {
        rect.left = field.rect[0];
        rect.top = field.rect[1];
        rect.right = field.rect[2];
        rect.bottom = field.rect[3];
    }
    return rect;
}

}  // namespace

// Each call makes its own block, so pointers given out earlier stay valid as more blocks are
// added. make_unique zeroes the array, which text() relies on. A size of zero still yields a real
// one-byte block, so the result is not null.
unsigned char* Arena::bytes(size_t size) {
    blocks_.push_back(std::make_unique<unsigned char[]>(size == 0 ? 1 : size));
    return blocks_.back().get();
}

// The extra byte is left as the zero that bytes() put there and ends the string. Zeros inside the
// text are copied as well, so callers store the length separately.
char* Arena::text(const std::string& text) {
    auto* out = reinterpret_cast<char*>(bytes(text.size() + 1));
    std::memcpy(out, text.data(), text.size());
    return out;
}

namespace {

// Fills `image` with a header block and pixel rows from decoded or copied pixels.
void fillRaw(Arena& arena, TRawImageContainer& image, const DecodedImage& decoded) {
    // Header and pixels are both put in the arena because the decoded image is a short-lived local
    // of the caller, while the record keeps pointing at them.
    auto* bmi = arena.make<tagBITMAPINFO>();
    bmi->bmiHeader.biSize = sizeof(tagBITMAPINFOHEADER);
    bmi->bmiHeader.biWidth = decoded.width;
    bmi->bmiHeader.biHeight = decoded.height;
    bmi->bmiHeader.biPlanes = 1;
    bmi->bmiHeader.biBitCount = static_cast<uint16_t>(decoded.bitCount);
    bmi->bmiHeader.biSizeImage = static_cast<uint32_t>(decoded.pixels.size());
    // Eight-bit pixels are palette indexes, so a grey ramp is needed to give them a colour: index
    // 200 becomes red, green and blue 200. Other depths get no palette here.
    if (decoded.bitCount == 8) {
        bmi->bmiHeader.biClrUsed = 256;
        for (int i = 0; i < 256; ++i) {
            bmi->bmiColors[i] =
                tagRGBQUAD{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
        }
    }
    auto* bits = arena.bytes(decoded.pixels.size());
    std::memcpy(bits, decoded.pixels.data(), decoded.pixels.size());
    image.bmi = bmi;
    image.bits = bits;
}

}  // namespace

// Makes a second container that shares the record's payload pointer and adds the text. Null stands
// for a form that the writer left empty, and callers test for it.
TResultContainer* ResultSet::textContainer(const TResultContainer& record, const std::string& text) {
    if (text.empty()) {
        return nullptr;
    }
    auto* container = arena_.make<TResultContainer>();
    *container = record;
    // The XML members carry the text of either form, JSON included. The length leaves out the
    // terminating zero.
    container->XML_buffer = arena_.text(text);
    container->XML_length = static_cast<uint32_t>(text.size());
    return container;
}

// Needs a record whose payload is already set, since both writers read it. Either pointer may be
// null afterwards.
void ResultSet::writeForms(Entry& entry) {
    entry.xml = textContainer(*entry.record, XmlForm(*entry.record));
    entry.json = textContainer(*entry.record, JsonForm(*entry.record));
    // Set even when a form came out empty, so find() does not run the writers again for it.
    entry.formsWritten = true;
}

// Adds one page as a raw-image record and, when file bytes exist or can be made, also as an image
// file. A scanned page passes no raw image; a joined page passes a raw image and no file bytes.
void ResultSet::addPageImage(uint32_t light, int32_t page, const std::string& suppliedFile,
                             const InputImage* raw) {
    Entry entry;
    entry.type = 1;
    auto* record = arena_.make<TResultContainer>();
    record->result_type = 1;
    record->light = light;
    record->page_idx = page;
    auto* payload = arena_.make<TRawImageContainer>();
    // A raw header takes priority over the file bytes as the source of pixels. Without one the
    // file is decoded, and if that fails the page is still added, with no pixels filled in.
    if (raw != nullptr && !raw->header.empty()) {
        auto* bmi = arena_.make<tagBITMAPINFO>();
        // The copy is capped at the size of the structure, so a longer header cannot run past the
        // block made for it.
        std::memcpy(bmi, raw->header.data(), std::min(raw->header.size(), sizeof(tagBITMAPINFO)));
        auto* bits = arena_.bytes(raw->pixels.size());
        std::memcpy(bits, raw->pixels.data(), raw->pixels.size());
        payload->bmi = bmi;
        payload->bits = bits;
    } else {
        DecodedImage decoded;
        if (DecodeJpeg(suppliedFile, decoded)) {
            fillRaw(arena_, *payload, decoded);
        }
    }
    // The payload must be attached before the record is copied for the file form further down.
    record->buffer = payload;
    record->buf_length = sizeof(TRawImageContainer);
    entry.record = record;
    std::string encoded;
    // Encoding happens just when no file bytes were supplied. The header check matters because a
    // raw image with an empty header may have left the payload without one.
    if (suppliedFile.empty() && raw != nullptr && payload->bmi != nullptr) {
        // A supplied uncompressed image gets its file form too, so it can be saved like a scanned one.
        const auto& h = payload->bmi->bmiHeader;
        // Rows are padded to whole four-byte units. For 101 pixels at 24 bits: 2424 + 31 = 2455,
        // divided by 32 is 76, times 4 is 304 bytes, against 303 bytes of pixels. The 64-bit
        // product keeps a large width from overflowing.
        const int stride = static_cast<int>(((static_cast<int64_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4);
        encoded = EncodeJpeg(payload->bits, h.biWidth, h.biHeight, h.biBitCount, stride);
    }
    // Encoded bytes exist only if the supplied ones are empty, so a supplied file is passed on
    // unchanged.
    const std::string& fileBytes = encoded.empty() ? suppliedFile : encoded;
    if (!fileBytes.empty()) {
        auto* file = arena_.make<TResultContainer>();
        *file = *record;
        // This container keeps result type 1, light and page from the record; only its payload is
        // swapped for the file bytes.
        auto* bytes = arena_.bytes(fileBytes.size());
        std::memcpy(bytes, fileBytes.data(), fileBytes.size());
        file->buffer = bytes;
        file->buf_length = static_cast<uint32_t>(fileBytes.size());
        entry.file = file;

        // The same page as an image file (type 2).
        Entry fileEntry;
        // This entry goes into entries_ alone, so find() and count() see type 2 while the
        // published lists and the announcements do not hold it.
        fileEntry.type = 2;
        auto* fileRecord = arena_.make<TResultContainer>();
        *fileRecord = *file;
        fileRecord->result_type = 2;
        fileEntry.record = fileRecord;
        // Record and file are the same container here, so asking for either form returns the image
        // bytes.
        fileEntry.file = fileRecord;
        fileEntry.formsWritten = true;  // a file image has no XML or JSON form
        entries_.push_back(fileEntry);
    }
    // The same pointer is registered for ownership and in both lists; nothing is copied, so later
    // changes to the record show everywhere.
    records_.insert(record);
    images_.push_back(record);
    results_.push_back(record);
    // Announced without a text: the page image's forms are written only when asked for.
    announcements_.push_back(record);
    // The entry is moved away here, so this has to stay the last use of it.
    entries_.push_back(std::move(entry));
}

// Has to run after the other results are added, because it looks for candidates among them, and
// before publish(), because it may add a page image.
void ResultSet::addJoinedPages() {
    std::vector<TResultContainer*> pagesAndCandidates;
    // The pointers are gathered first because addPageImage() grows entries_, which must not happen
    // while it is being walked.
    for (const auto& entry : entries_) {
        if (entry.type == 1 || entry.type == 9) {
            pagesAndCandidates.push_back(entry.record);
        }
    }
    InputImage joined;
    if (JoinTwoPages(pagesAndCandidates, joined)) {
        // The empty file argument makes addPageImage() encode the joined pixels itself, giving the
        // new page a file form when it has a header.
        addPageImage(joined.light, joined.page, std::string(), &joined);
    }
}

// Builds the payload for the result's type and writes its forms, but registers nothing. Adding to
// the lists is left to addResult() and setLexicalAnalysis(), which do it differently.
ResultSet::Entry ResultSet::makeEntry(const ResultFixture& result, const Fixture& fixture) {
    Entry entry;
    entry.type = result.type;
    auto* record = arena_.make<TResultContainer>();
    record->result_type = result.type;
    record->light = result.light;
    record->page_idx = result.page;
    void* payload = nullptr;
    uint32_t size = 0;
    switch (result.type) {
        case 3:
        case 17: {
            auto* info = arena_.make<TDocVisualExtendedInfo>();
            info->nFields = static_cast<uint32_t>(result.fields.size());
            info->pArrayFields = arena_.make<TDocVisualExtendedField>(result.fields.size());
            for (size_t i = 0; i < result.fields.size(); ++i) {
                const auto& f = result.fields[i];
                auto& out = info->pArrayFields[i];
                out.FieldType = f.fieldType;
                out.FieldRect = rectOf(f);
                copyName(out.FieldName, f.name);
                // The length excludes the terminating zero that the arena adds after the text.
                out.Buf_Length = static_cast<int32_t>(f.text.size());
                out.Buf_Text = arena_.text(f.text);
            }
            payload = info;
            size = sizeof(TDocVisualExtendedInfo);
            break;
        }
        case 5: {
            auto* info = arena_.make<TDocBarCodeInfo>();
            info->nFields = static_cast<uint32_t>(result.fields.size());
            info->pArrayFields = arena_.make<TDocBarCodeField>(result.fields.size());
            for (size_t i = 0; i < result.fields.size(); ++i) {
                const auto& f = result.fields[i];
                auto& out = info->pArrayFields[i];
                // The fixture holds one barcode type, so the detected and decoded types are the
                // same, and each field carries exactly one data module.
                out.bcType_DECODE = f.barcodeType;
                out.bcType_DETECT = f.barcodeType;
                out.bcROI_DETECT = rectOf(f);
                out.bcCountModule = 1;
                out.bcDataModule = arena_.make<TIP_DECODE_MODULE>();
                out.bcDataModule->mLength = static_cast<int32_t>(f.text.size());
                // Barcode data is plain bytes bounded by mLength, with no terminator allowed for.
                // Empty text gives length 0 and a non-null pointer.
                out.bcDataModule->mData = arena_.bytes(f.text.size());
                std::memcpy(out.bcDataModule->mData, f.text.data(), f.text.size());
            }
            payload = info;
            size = sizeof(TDocBarCodeInfo);
            break;
        }
        case 6:
        case 19: {
            // Types 6 and 19 share this payload. Alongside it, entry.fields is filled in the same
            // order, and field() later uses the position to pair a field with its forms.
            auto* info = arena_.make<TDocGraphicsInfo>();
            info->nFields = static_cast<uint32_t>(result.fields.size());
            info->pArrayFields = arena_.make<TDocGraphicField>(result.fields.size());
            for (size_t i = 0; i < result.fields.size(); ++i) {
                const auto& f = result.fields[i];
                auto& out = info->pArrayFields[i];
                out.FieldType = f.fieldType;
                out.FieldRect = rectOf(f);
                copyName(out.FieldName, f.name);
                FieldForms forms;
                forms.fieldType = f.fieldType;
                const std::string bytes = fileIn(fixture, f.imageFile);
                // The file bytes are kept whether or not they decode, so the file form can exist
                // for a field without raw pixels.
                if (!bytes.empty()) {
                    forms.file = arena_.bytes(bytes.size());
                    forms.fileLength = static_cast<uint32_t>(bytes.size());
                    std::memcpy(forms.file, bytes.data(), bytes.size());
                }
                DecodedImage decoded;
                if (DecodeJpeg(bytes, decoded)) {
                    fillRaw(arena_, out.image, decoded);
                    // A size of zero or more from the fixture replaces the number in the header,
                    // while the pixel block stays as decoded. It comes before the forms are
                    // written, and relies on the header that fillRaw() has just set.
                    if (f.imageSize >= 0) {
                        out.image.bmi->bmiHeader.biSizeImage = static_cast<uint32_t>(f.imageSize);
                    }
                }
                // The field's own forms are those of a result holding this field alone.
                TDocGraphicsInfo single{};
                single.nFields = 1;
                single.pArrayFields = &out;
                // The copy carries type, light and page from the record, whose own payload is not
                // attached yet. Both it and the one-field list are locals; the texts written from
                // them are copied into the arena, so nothing points back here.
                TResultContainer alone = *record;
                alone.buffer = &single;
                alone.buf_length = sizeof(TDocGraphicsInfo);
                const std::string xml = XmlForm(alone);
                if (!xml.empty()) {
                    forms.xml = arena_.text(xml);
                    forms.xmlLength = static_cast<uint32_t>(xml.size());
                }
                const std::string json = JsonForm(alone);
                if (!json.empty()) {
                    forms.json = arena_.text(json);
                    forms.jsonLength = static_cast<uint32_t>(json.size());
                }
                // Pushed for each field, even with no forms at all, because a skipped one would
                // shift the positions of those after it.
                entry.fields.push_back(std::move(forms));
            }
            payload = info;
            size = sizeof(TDocGraphicsInfo);
            break;
        }
        case 7: {
            auto* quality = arena_.make<TDocMRZTestQuality>();
            quality->CHECK_SUMS = result.checkSums;
            quality->TEXTUAL_FILLING = result.textualFilling;
            payload = quality;
            size = sizeof(TDocMRZTestQuality);
            break;
        }
        case 9: {
            auto* candidate = arena_.make<TOneCandidate>();
            candidate->DocumentName = arena_.text(result.documentName);
            candidate->ID = result.documentId;
            candidate->P = result.probability;
            // A negative format means none and adds no list; zero counts as a format and is
            // written.
            if (result.documentFormat >= 0) {
                auto* ids = arena_.make<TFDSIDList>();
                ids->dFormat = static_cast<uint32_t>(result.documentFormat);
                candidate->FDSIDList = ids;
            }
            payload = candidate;
            size = sizeof(TOneCandidate);
            break;
        }
        case 15: {
            auto* list = arena_.make<TListVerifiedFields>();
            list->Count = static_cast<uint32_t>(result.fields.size());
            list->pFieldMaps = arena_.make<TVerifiedFieldMap>(result.fields.size());
            for (size_t i = 0; i < result.fields.size(); ++i) {
                const auto& f = result.fields[i];
                auto& out = list->pFieldMaps[i];
                out.FieldType = static_cast<uint32_t>(f.fieldType);
                // A source missing from the fixture gives null, while one present with empty text
                // gives a pointer to an empty string, so the two stay distinct.
                const auto source = [&](const char* name) -> char* {
                    const auto it = f.sources.find(name);
                    return it == f.sources.end() ? nullptr : arena_.text(it->second);
                };
                out.Field_MRZ = source("MRZ");
                out.Field_RFID = source("RFID");
                out.Field_Visual = source("Visual");
                out.Field_Barcode = source("Barcode");
                // At most ten values are taken: from a list of twelve, the last two are dropped,
                // and a shorter list leaves the remaining places untouched.
                for (size_t m = 0; m < f.matrix.size() && m < 10; ++m) {
                    out.Matrix[m] = f.matrix[m];
                }
            }
            payload = list;
            size = sizeof(TListVerifiedFields);
            break;
        }
        case 20: {
            auto* list = arena_.make<TAuthenticityCheckList>();
            list->Count = static_cast<int32_t>(result.fields.size());
            // This list is an array of pointers, unlike the field arrays above, so each check is
            // made separately and its address stored.
            list->List = arena_.make<TAuthenticityCheckResult*>(result.fields.size());
            for (size_t i = 0; i < result.fields.size(); ++i) {
                auto* check = arena_.make<TAuthenticityCheckResult>();
                check->Type = result.fields[i].fieldType;
                check->Result = result.fields[i].result;
                list->List[i] = check;
            }
            payload = list;
            size = sizeof(TAuthenticityCheckList);
            break;
        }
        // Other types still produce a record, with a null payload and length 0.
        default:
            break;
    }
    // Payload and length must be in place before writeForms(), which hands this record to the
    // writers.
    record->buffer = payload;
    record->buf_length = size;
    entry.record = record;
    writeForms(entry);
    return entry;
}

// Results are listed and announced in the order of these calls, so the caller sorts them
// beforehand.
void ResultSet::addResult(const ResultFixture& result, const Fixture& fixture) {
    Entry entry = makeEntry(result, fixture);
    records_.insert(entry.record);
    results_.push_back(entry.record);
    // The announced container is the one with the XML text when there is one, which shares the
    // record's payload; otherwise the bare record is used. The results list holds the bare record
    // in both cases.
    announcements_.push_back(entry.xml != nullptr ? entry.xml : entry.record);
    entries_.push_back(std::move(entry));
}

// The lists borrow the vectors' storage instead of copying it. Adding to either vector may move
// that storage, so this must be called again after each such change. Empty vectors are published
// as null with a count of 0.
void ResultSet::publish() {
    imageList_.Count = static_cast<uint32_t>(images_.size());
    imageList_.List = images_.empty() ? nullptr : images_.data();
    resultList_.Count = static_cast<uint32_t>(results_.size());
    resultList_.List = results_.empty() ? nullptr : results_.data();
}

namespace {

// Leaves out types 1 and 2, since page images come from the scan or the supplied images. The
// pointers lead into the fixture, which must stay unchanged while they are in use.
std::vector<const ResultFixture*> otherResults(const Fixture& fixture) {
    std::vector<const ResultFixture*> others;
    for (const auto& r : fixture.results) {
        if (r.type != 1 && r.type != 2) {
            others.push_back(&r);
        }
    }
    // Stable, so results of equal rank keep the fixture's order. Types 9, 17, 19, 3 have ranks 5,
    // 1, 8, 0 and come out as 3, 17, 9, 19.
    std::stable_sort(others.begin(), others.end(), [](const ResultFixture* a, const ResultFixture* b) {
        return rankOf(a->type) < rankOf(b->type);
    });
    return others;
}

}  // namespace

// Pages come first, then the other results, then a joined page, and publishing is last. Within a
// page the images follow the order of the requested lights, not that of the fixture.
std::shared_ptr<ResultSet> ResultSet::FromScan(const Fixture& fixture, const std::vector<uint32_t>& lights) {
    auto set = std::make_shared<ResultSet>();
    for (size_t p = 0; p < fixture.pages.size(); ++p) {
        const auto& page = fixture.pages[p];
        for (const uint32_t light : lights) {
            const auto image = page.images.find(light);
            if (image == page.images.end()) {
                // A page without an image for a requested light is skipped. Page numbers still
                // come from the position in the fixture, so they do not close up over the gap.
                continue;
            }
            set->addPageImage(light, static_cast<int32_t>(p), fileIn(fixture, image->second), nullptr);
        }
    }
    for (const auto* r : otherResults(fixture)) {
        set->addResult(*r, fixture);
    }
    set->addJoinedPages();
    set->publish();
    return set;
}

// Works like FromScan(), but light, page number and pixels come from the caller's images; the
// fixture supplies just the other results.
std::shared_ptr<ResultSet> ResultSet::FromImages(const Fixture& fixture,
                                                 const std::vector<InputImage>& inputs) {
    auto set = std::make_shared<ResultSet>();
    for (const auto& input : inputs) {
        set->addPageImage(input.light, input.page, input.fileBytes, &input);
    }
    for (const auto* r : otherResults(fixture)) {
        set->addResult(*r, fixture);
    }
    set->addJoinedPages();
    set->publish();
    return set;
}

// Swaps in a new type 15 result after the set was built. The old record stays in the arena and in
// records_, so a pointer handed out earlier still leads to valid memory. Announcements are left as
// they were.
void ResultSet::setLexicalAnalysis(const ResultFixture& result, const Fixture& fixture) {
    Entry entry = makeEntry(result, fixture);
    records_.insert(entry.record);
    bool replaced = false;
    for (auto& existing : entries_) {
        if (existing.type == 15) {
            // Keeps the result's place in the list. It has to run before the move on the next
            // line, which overwrites the old pointer being searched for.
            std::replace(results_.begin(), results_.end(), existing.record, entry.record);
            existing = std::move(entry);
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        // With no earlier result of this type, the new one goes to the end, whatever its rank.
        results_.push_back(entry.record);
        entries_.push_back(std::move(entry));
    }
    // Needed in both cases to keep the published list in step, above all after an append that may
    // have moved the storage.
    publish();
}

// The index is zero-based and counts only entries of the asked type, in the order they were added.
// With entries of types 2, 1, 2, 1, type 1 at index 1 is the fourth entry. An index past the end
// gives null.
TResultContainer* ResultSet::find(int64_t type, int64_t index, int64_t form) {
    if (index < 0) {
        return nullptr;
    }
    int64_t seen = 0;
    for (auto& entry : entries_) {
        if (entry.type != type) {
            continue;
        }
        if (seen++ != index) {
            continue;
        }
        switch (form) {
            case kRecord:
                return entry.record;
            case kXml:
            case kJson:
                // Page images reach this point without forms, so the first request for either text
                // writes both. Other results had theirs written when they were built.
                if (!entry.formsWritten) {
                    writeForms(entry);
                }
                // Still null when the writer produced no text for this form.
                return form == kXml ? entry.xml : entry.json;
            case kFile:
                return entry.file;
            default:
                return nullptr;
        }
    }
    return nullptr;
}

// Counts the same entries that find() walks, so valid indexes there run from 0 to one less than
// this.
uint32_t ResultSet::count(int64_t type) const {
    return static_cast<uint32_t>(
        std::count_if(entries_.begin(), entries_.end(), [type](const Entry& e) { return e.type == type; }));
}

// Returns -1 when the container is not a graphics record of this set, 0 when the field or the form
// is not available, and otherwise the field's type with the answer in out.
int64_t ResultSet::field(TResultContainer* container, int64_t form, TResultContainer* out) const {
    if (!owns(container)) {
        return -1;
    }
    // Matching is by address against the record itself, so a copy of the record, or the container
    // holding its XML, is turned down with -1.
    const Entry* entry = nullptr;
    for (const auto& e : entries_) {
        if (e.record == container) {
            entry = &e;
        }
    }
    if (entry == nullptr || (entry->type != 6 && entry->type != 19)) {
        return -1;
    }
    // The caller picks the field through list_idx. With three fields, 0 to 2 are valid and 3
    // returns 0; the sign is checked before the cast, which would turn -1 into a huge index.
    const int32_t k = container->list_idx;
    if (k < 0 || static_cast<size_t>(k) >= entry->fields.size() || out == nullptr) {
        return 0;
    }
    const auto& forms = entry->fields[static_cast<size_t>(k)];
    // Built apart and copied to out at the end, so out is untouched when 0 is returned, and it may
    // even be the same object as container.
    TResultContainer answer{};
    answer.result_type = container->result_type;
    answer.page_idx = container->page_idx;
    answer.light = container->light;
    answer.list_idx = k;
    switch (form) {
        case kFile:
            if (forms.file == nullptr) {
                return 0;
            }
            answer.buffer = forms.file;
            answer.buf_length = forms.fileLength;
            break;
        case kXml:
        case kJson: {
            char* text = form == kXml ? forms.xml : forms.json;
            const uint32_t length = form == kXml ? forms.xmlLength : forms.jsonLength;
            if (text == nullptr) {
                return 0;
            }
            // The text also stands as the payload, so a caller that stops at an empty payload
            // still saves it.
            answer.XML_buffer = text;
            answer.XML_length = length;
            answer.buffer = text;
            answer.buf_length = length;
            break;
        }
        // Only the file and the two texts exist for a single field, so asking for the record form
        // ends here.
        default:
            return 0;
    }
    *out = answer;
    return forms.fieldType;
}

}  // namespace orlith_standin
