// One set of recognition results as the stand-in hands them out: every record, text and byte block
// lives in the set's own arena and stays valid until the set is dropped, which only a new scan or
// processing, clearing the results or ending the library's work does.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/container/result_container.h"
#include "standin/orlith/fixture.h"

namespace orlith_standin {

// Zero-filled blocks owned together.
class Arena {
public:
    template <class T>
    T* make(size_t count = 1) {
        return reinterpret_cast<T*>(bytes(sizeof(T) * count));
    }
    unsigned char* bytes(size_t size);
    // A NUL-terminated copy of `text`.
    char* text(const std::string& text);

private:
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
};

// One input image of a processing command, deep-copied out of the caller's list.
struct InputImage {
    uint32_t light = 0;
    int32_t page = 0;
    std::string fileBytes;        // image-file bytes, or empty
    std::vector<uint8_t> header;  // 1064-byte header block of an uncompressed image, or empty
    std::vector<uint8_t> pixels;
};

class ResultSet {
public:
    // Output forms.
    static constexpr int64_t kRecord = 0;
    static constexpr int64_t kXml = 0x10000;
    static constexpr int64_t kFile = 0x20000;
    static constexpr int64_t kJson = 0x80000;

    // The results of a scan: the fixture's page images under `lights`, then its other results.
    static std::shared_ptr<ResultSet> FromScan(const Fixture& fixture, const std::vector<uint32_t>& lights);
    // The results of processing supplied images: one page image per input, then the fixture's other
    // results.
    static std::shared_ptr<ResultSet> FromImages(const Fixture& fixture,
                                                 const std::vector<InputImage>& inputs);

    // The container of the index-th result of `type` in `form`, or null. A page image's XML and
    // JSON forms, megabytes of image data, are written when first asked for; the library calls
    // this under its lock.
    TResultContainer* find(int64_t type, int64_t index, int64_t form);
    uint32_t count(int64_t type) const;
    // Whether `container` is a record container of this set.
    bool owns(const TResultContainer* container) const { return records_.count(container) != 0; }
    // The graphic field `container->list_idx` of a graphics result in `form`, written to `out`;
    // returns the field type, 0 past the last field, -1 for a container of no graphics result.
    int64_t field(TResultContainer* container, int64_t form, TResultContainer* out) const;

    // The containers the result callback delivers, in order.
    const std::vector<TResultContainer*>& announcements() const { return announcements_; }
    TResultContainerPointersList* imageList() { return &imageList_; }
    TResultContainerPointersList* resultList() { return &resultList_; }

    // Adds or replaces the verified-field result in place: the result list keeps its address.
    void setLexicalAnalysis(const ResultFixture& result, const Fixture& fixture);

private:
    struct FieldForms {
        unsigned char* file = nullptr;
        uint32_t fileLength = 0;
        char* xml = nullptr;
        uint32_t xmlLength = 0;
        char* json = nullptr;
        uint32_t jsonLength = 0;
        int32_t fieldType = 0;
    };
    struct Entry {
        int32_t type = 0;
        TResultContainer* record = nullptr;
        TResultContainer* xml = nullptr;
        TResultContainer* json = nullptr;
        TResultContainer* file = nullptr;
        // Whether `xml` and `json` have been written (a null one then has no such form).
        bool formsWritten = false;
        std::vector<FieldForms> fields;
    };

    void addPageImage(uint32_t light, int32_t page, const std::string& suppliedFile, const InputImage* raw);
    void addResult(const ResultFixture& result, const Fixture& fixture);
    // The joined image of a two-page document's white pages, as page 2 under white light.
    void addJoinedPages();
    Entry makeEntry(const ResultFixture& result, const Fixture& fixture);
    // Writes the XML and JSON forms of the entry's record.
    void writeForms(Entry& entry);
    TResultContainer* textContainer(const TResultContainer& record, const std::string& text);
    void publish();

    Arena arena_;
    std::vector<Entry> entries_;
    std::set<const TResultContainer*> records_;
    std::vector<TResultContainer*> announcements_;
    std::vector<TResultContainer*> images_;
    std::vector<TResultContainer*> results_;
    TResultContainerPointersList imageList_{};
    TResultContainerPointersList resultList_{};
};

}  // namespace orlith_standin
