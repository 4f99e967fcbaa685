// The XML writer interface through which a holder attaches XML texts to its containers
// (RclHolderBase::makeXml). The result XML writer implements it.
#pragma once

#include <vector>

#include "common/container/result_container.h"

namespace common::container {

class ISerialize {
public:
    // Writes the container's XML text, followed by a terminating zero, into `buffer`; leaves
    // the container unchanged.
    virtual int serialize(TResultContainer& container, std::vector<char>& buffer) = 0;

    // Replaces the container's XML text: the old XML_buffer is freed with array delete, the
    // new text allocated with array new, and XML_length set to its length without the zero.
    virtual int serialize(TResultContainer& container) = 0;

protected:
    // Serializers are never owned or deleted through this interface.
    ~ISerialize() = default;
};

}  // namespace common::container
