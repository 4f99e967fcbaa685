// Seal lookups over barcode and chip binary-data results. Only the first decoded module of each
// barcode field is examined, as the recognition library puts the whole content there.
#include "rclhelp/chip/vds.h"

#include <vector>

#include "common/container/copy_conventions.h"
#include "common/container/rcl_holder.h"
#include "common/container/vendor_enums.h"
#include "common/document/visible_seal.h"

namespace rclhelp::vds {

namespace {

// The bytes of the first module of each barcode field that has one with data.
template <class Test>
bool anyFirstModule(const TDocBarCodeInfo* info, Test test) {
    // Lets callers pass a container's payload without checking it: a null one simply has no
    // fields.
    if (info == nullptr) {
        return false;
    }
    bool found = false;
    size_t const count = common::container::walkCount(info->nFields, info->pArrayFields);
    for (size_t i = 0; i < count; ++i) {
        TDocBarCodeField const& field = info->pArrayFields[i];
        // Must come before the access to module 0, which would otherwise read from an empty list.
        if (common::container::walkCount(field.bcCountModule, field.bcDataModule) == 0) {
            continue;
        }
        TIP_DECODE_MODULE const& module = field.bcDataModule[0];
        // The length is checked for negative values too, since data plus a negative length would
        // make an invalid range for the vector below.
        if (module.mData == nullptr || module.mLength <= 0) {
            continue;
        }
        // The test stands on the left of ||, so it runs for each field that has data, even after a
        // hit. With the operands swapped, the fields after the first hit would no longer be
        // tested.
        found = test(std::vector<unsigned char>(module.mData, module.mData + module.mLength)) || found;
    }
    return found;
}

// Applies the test to the barcode results of a holder, one container after another, and again does
// not stop at the first hit. The payload is cast on the strength of the result type alone.
template <class Test>
bool anyBarcodeResult(const common::container::RclHolder& holder, Test test) {
    bool found = false;
    for (TResultContainer const* container : holder.getRcList(ZAVO_ResultType_BarCodes)) {
        found = anyFirstModule(static_cast<TDocBarCodeInfo const*>(container->buffer), test) || found;
    }
    return found;
}

// `Record` must be the type that belongs to the given type and length, as the item's bytes are
// merely viewed as one. Checking the length as well as the type passes over an item whose size
// does not fit that record. The result points into the item's own buffer.
template <class Record>
Record* findItem(TDocBinaryInfo const& info, int32_t type, int32_t length) {
    size_t const count = common::container::walkCount(info.nFields, info.pArrayFields);
    for (size_t i = 0; i < count; ++i) {
        TBinaryData const& item = info.pArrayFields[i];
        if (item.FieldType == type && item.Buf_Length == length) {
            return reinterpret_cast<Record*>(item.Buffer);
        }
    }
    return nullptr;
}

}  // namespace

// Tests a single module with the same conditions that anyFirstModule applies to the first module
// of a field.
bool isVds(const TIP_DECODE_MODULE* module) {
    if (module == nullptr || module->mData == nullptr || module->mLength <= 0) {
        return false;
    }
    return common::vds::isVDS(std::vector<unsigned char>(module->mData, module->mData + module->mLength));
}

bool isVds(const TDocBarCodeInfo* info) {
    return anyFirstModule(info,
                          [](std::vector<unsigned char> const& bytes) { return common::vds::isVDS(bytes); });
}

bool isVds(const common::container::RclHolder& holder) {
    return anyBarcodeResult(
        holder, [](std::vector<unsigned char> const& bytes) { return common::vds::isVDS(bytes); });
}

// Shares the walk of isVds and differs only in the question put to the bytes, so both look at the
// same modules.
bool needBarcodeSignatureCheck(const common::container::RclHolder& holder) {
    return anyBarcodeResult(holder, [](std::vector<unsigned char> const& bytes) {
        return common::vds::needBarcodeSignatureCheck(bytes);
    });
}

TRF_VDS* findVds(TDocBinaryInfo info) {
    return findItem<TRF_VDS>(info, kVdsFieldType, kVdsLength);
}

TRF_VDS_NC* findVdsNc(TDocBinaryInfo info) {
    return findItem<TRF_VDS_NC>(info, kVdsNcFieldType, kVdsNcLength);
}

}  // namespace rclhelp::vds
