// The holder of result containers: it keeps its own copies of container records, either
// borrowing their payloads from a list someone else owns or owning them, and frees exactly
// what it owns. It always describes its records as a TResultContainerList, so it can be
// handed wherever such a list is expected (the recognition library, the JSON writer).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"

namespace common::container {

class ISerialize;

// Records are kept in the order they were added. Pointers into the holder (lookup results,
// the returned records, the list view) stay valid until the next addition, removal, clear or
// moveTo. The source of an addition is never the holder's own storage (its list view, its
// lookup results, the holder itself): copy such records out first (getContainers).
// The holder has no lock: any change needs that no other thread uses it meanwhile.
class RclHolderBase {
public:
    RclHolderBase() = default;
    RclHolderBase& operator=(RclHolderBase const&) = delete;
    ~RclHolderBase();

    // Appends a copy of the record; its payload and XML text stay the caller's. Returns the
    // held record.
    TResultContainer* addNoCopy(TResultContainer const& container);

    // Appends a copy of the record and takes over its payload and XML text. Returns the held
    // record.
    TResultContainer* addWithOwnership(TResultContainer const& container);

    // Appends an owned deep copy of the record that keeps the record's page. Returns the held
    // record. A payload that cannot be copied throws and adds nothing.
    TResultContainer* addCopy(TResultContainer const& container);

    // Removes every held record byte-equal to `container` (which may be a held record),
    // releasing the owned ones.
    void remove(TResultContainer const& container);

    // Releases every owned record and empties the holder.
    void clear();

    // Hands every record to `target`, behind its own records; `target` then owns what this
    // holder owned and keeps the XML texts made by makeXml alive. This holder is left empty
    // and frees nothing.
    void moveTo(RclHolderBase& target);

    // Attaches an XML text to every record: owned records get theirs replaced by the
    // serializer; borrowed ones point into a text the holder keeps, so the caller's record is
    // never changed. A record for which the serializer writes nothing keeps its XML members.
    void makeXml(ISerialize& serializer);

    // The list view: Count records from List, in holder order.
    operator TResultContainerList const&() const noexcept { return rcl_; }

    // Whether `held` points at one of the holder's records and the holder owns what it holds
    // (its payload and XML text). Borrowed records belong to someone else and must not be freed.
    bool owns(TResultContainer const* held) const;

protected:
    // Borrows every record of `other`, owning none of them and sharing none of its kept texts.
    // The copy must not be used once `other` has released what its records point to.
    RclHolderBase(RclHolderBase const& other);

    bool isOwned(std::size_t position) const;
    // Brings the list view up to date after an addition or removal.
    void updateView();

    // The view comes first, so that a holder also is a TResultContainerList.
    TResultContainerList rcl_{};
    std::vector<TResultContainer> records_;
    // Positions in records_ of the owned records, in the order they were marked.
    std::vector<std::size_t> owned_;
    // XML texts that makeXml made for borrowed records.
    std::vector<std::shared_ptr<std::vector<char>>> keptBuffers_;
};

class RclHolder : public RclHolderBase {
public:
    RclHolder() = default;

    // With `noCopy` every record of the list is borrowed; without it every record is added as
    // an owned deep copy that keeps its page. An empty or null list gives an empty holder. When
    // a copy throws, the copies made so far are released before the exception leaves.
    RclHolder(TResultContainerList const& list, bool noCopy);
    RclHolder(TResultContainerList const* list, bool noCopy);
    // Null pointers are skipped.
    RclHolder(std::vector<TResultContainer*> const& containers, bool noCopy);

    // A holder that borrows every record of `other` and owns none (see RclHolderBase).
    RclHolder(RclHolder const& other);
    // A moved-from owning holder would be released under its borrowing copy: holders are
    // shared through std::shared_ptr instead.
    RclHolder(RclHolder&&) = delete;
    RclHolder& operator=(RclHolder const&) = delete;
    RclHolder& operator=(RclHolder&&) = delete;

    using RclHolderBase::addCopy;
    using RclHolderBase::addNoCopy;
    using RclHolderBase::addWithOwnership;
    using RclHolderBase::remove;

    // Additions of many records, in source order. Lists with a null List or a zero Count add
    // nothing; null pointers are skipped.
    void addNoCopy(TResultContainerList const& list);
    void addNoCopy(TResultContainerList const* list);
    void addNoCopy(TResultContainerPointersList const& list);
    void addNoCopy(std::vector<TResultContainer*> const& containers);
    void addNoCopy(std::vector<TResultContainer> const& containers);
    // Borrows the records of another holder, which keeps its ownership.
    void addNoCopy(RclHolder const& other);
    // Borrows the records whose key (light, page, type, list index, XML length) no held
    // record has, including those this call added.
    void addUniqueNoCopy(TResultContainerList const& list);
    void addWithOwnership(TResultContainerList const& list);
    // Owned deep copies that keep their pages. A copy that throws leaves the copies made so far
    // owned by the holder.
    void addCopy(TResultContainerList const& list);
    void addCopy(TResultContainerList const* list);
    void addCopy(TResultContainerPointersList const& list);
    void addCopy(std::vector<TResultContainer*> const& containers);

    // Lookups, in holder order unless said otherwise. A type of -1 matches every record.
    std::vector<TResultContainer*> getRcList() const;
    std::vector<TResultContainer*> getRcList(int type) const;
    // Compares the light with its top four bits cleared.
    std::vector<TResultContainer*> getRcList(int type, eZAVO_Lights light) const;
    // For each light in list order, the records whose whole light equals it.
    std::vector<TResultContainer*> getRcList(int type, std::vector<eZAVO_Lights> const& lights) const;
    std::vector<TResultContainer*> getRcList(int type, int page) const;
    // getRcList(type, light) on the page or on page -1; a page of -1 takes every page.
    std::vector<TResultContainer*> getRcList(int type, int page, eZAVO_Lights light) const;
    // getRcList(type, light) on exactly this page and list index.
    std::vector<TResultContainer*> getRcList(int type, int page, eZAVO_Lights light,
                                             unsigned int listIdx) const;
    std::vector<TResultContainer*> getRcList(std::vector<int> const& types) const;
    // The records whose type is not in the list.
    std::vector<TResultContainer*> getFilteredRcl(std::vector<int> const& types) const;
    // For each given record in its order, every held record byte-equal to it.
    std::vector<TResultContainer*> getRcList(std::vector<TResultContainer> const& containers) const;
    std::vector<TResultContainer*> getRcListByPage(int page) const;
    std::vector<TResultContainer*> getRcListByList(int listIdx) const;
    // Copies of every record; payloads are shared with the holder.
    std::vector<TResultContainer> getContainers() const;

    // Whether the lookup with the same arguments finds a record.
    bool hasRc(int type) const;
    bool hasRc(int type, int page) const;
    bool hasRc(int type, eZAVO_Lights light) const;
    bool hasRc(int type, int page, eZAVO_Lights light) const;
    bool hasRc(int type, int page, eZAVO_Lights light, unsigned int listIdx) const;
    // Whether a held record has the key of `container`.
    bool hasRc(TResultContainer const& container) const;

    // Removals by value: byte-equal records always leave together. The pointers may point into
    // the holder.
    void remove(std::vector<TResultContainer*> const& containers);
    void remove(std::vector<TResultContainer> const& containers);
    // No wildcard here: -1 removes only records of type -1.
    void remove(int type);
    void remove(std::vector<int> const& types);
    void remove(int type, eZAVO_Lights light);
    void remove(int type, int page, eZAVO_Lights light);
    void removeByPage(int page);
    void removeNot(std::vector<int> const& types);

    void setPageIndex(int page);
    // Exposures are kept in XML_length.
    void setExposure(int exposure);

    // JSON through the result JSON codec (defined with it: programs that call these link
    // common_container_json_images).
    std::string toJson() const;
    // Clears the holder and reads the text; false, with an empty holder, when it cannot be read.
    bool fromJson(std::string const& text);
    // Writes toJson() to the file (created or truncated); false when it cannot be opened or
    // written.
    bool toJsonFile(std::string const& path) const;
    // Reads the file as fromJson does; false, with the holder unchanged, when it cannot be read.
    bool fromJsonFile(std::string const& path);
};

static_assert(std::is_standard_layout_v<RclHolder>, "a holder must be usable as its TResultContainerList");

}  // namespace common::container
