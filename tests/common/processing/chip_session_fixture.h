// Builds chip records the way the RFID library lays them out in memory: every record is a zeroed
// block of bytes whose fields are written at their byte offsets, so the tests check the record
// declarations as well as the code that reads them. The fixture owns every block it hands out.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/container/records_rfid.h"

namespace paravon_test {

class ChipFixture {
public:
    using Block = uint8_t*;

    // A zeroed block of `size` bytes, aligned for pointers.
    Block block(size_t size) {
        blocks_.push_back(std::make_unique<uint64_t[]>((size + 7) / 8));
        return reinterpret_cast<Block>(blocks_.back().get());
    }

    template <class T>
    static void put(Block record, size_t offset, T value) {
        std::memcpy(record + offset, &value, sizeof(T));
    }

    // A count at 0 and at 4 a pointer to an array of record pointers (null entries allowed).
    Block list(std::vector<Block> const& records) {
        Block head = block(12);
        put<uint32_t>(head, 0, static_cast<uint32_t>(records.size()));
        if (!records.empty()) {
            Block array = block(8 * records.size());
            std::memcpy(array, records.data(), 8 * records.size());
            put<Block>(head, 4, array);
        }
        return head;
    }

    // A count at 0 and at 4 a pointer to 8-byte items whose first word is the code.
    Block notifications(std::vector<uint32_t> const& codes) {
        Block head = block(12);
        put<uint32_t>(head, 0, static_cast<uint32_t>(codes.size()));
        if (!codes.empty()) {
            Block array = block(8 * codes.size());
            for (size_t i = 0; i < codes.size(); ++i) {
                put<uint32_t>(array, 8 * i, codes[i]);
                put<uint32_t>(array, 8 * i + 4, 0xA5A5A5A5);
            }
            put<Block>(head, 4, array);
        }
        return head;
    }

    // A 348-byte session with no lists and no active application recorded.
    Block session() {
        Block s = block(348);
        put<int32_t>(s, 324, -1);
        return s;
    }

    Block application(uint32_t type, uint32_t active, Block files) {
        Block a = block(96);
        put<uint32_t>(a, 0, type);
        put<uint32_t>(a, 4, active);
        put<Block>(a, 88, files);
        return a;
    }

    // A file read and verified cleanly unless the statuses say otherwise.
    Block dataFile(uint32_t type, uint32_t readingStatus = 1, uint32_t paStatus = 1, Block raised = nullptr,
                   Block parsingRaised = nullptr) {
        Block f = block(88);
        put<uint32_t>(f, 20, type);
        put<Block>(f, 60, parsingRaised);
        put<uint32_t>(f, 68, readingStatus);
        put<Block>(f, 76, raised);
        put<uint32_t>(f, 84, paStatus);
        return f;
    }

    Block accessControl(uint32_t procedure, uint32_t status, Block raised = nullptr) {
        Block a = block(28);
        put<uint32_t>(a, 0, procedure);
        put<uint32_t>(a, 4, status);
        put<Block>(a, 20, raised);
        return a;
    }

    Block securityObject(Block signerInfos, Block raised = nullptr) {
        Block o = block(48);
        put<Block>(o, 32, signerInfos);
        put<Block>(o, 40, raised);
        return o;
    }

    Block signerInfo(uint32_t status, Block certificates = nullptr, Block raised = nullptr) {
        Block s = block(232);
        put<uint32_t>(s, 192, status);
        put<Block>(s, 196, certificates);
        put<Block>(s, 224, raised);
        return s;
    }

    Block certificate(uint32_t status, Block raised = nullptr) {
        Block c = block(232);
        put<Block>(c, 160, raised);
        put<uint32_t>(c, 228, status);
        return c;
    }

    // Session fields.
    static void setHeader(Block session, uint32_t word) { put<uint32_t>(session, 0, word); }
    static void setReprocessingWord(Block session, uint32_t word) { put<uint32_t>(session, 212, word); }
    static void setRootFiles(Block session, Block files) { put<Block>(session, 308, files); }
    static void setApplications(Block session, Block applications) { put<Block>(session, 316, applications); }
    static void setActiveIndex(Block session, int32_t index) { put<int32_t>(session, 324, index); }
    static void setAccessControls(Block session, Block controls) { put<Block>(session, 328, controls); }
    static void setSecurityObjects(Block session, Block objects) { put<Block>(session, 336, objects); }
    static void setStatus(Block session, uint32_t status) { put<uint32_t>(session, 344, status); }

    static TRFID_Session const* asSession(Block b) { return reinterpret_cast<TRFID_Session const*>(b); }
    static TRFID_Items_List const* asItems(Block b) { return reinterpret_cast<TRFID_Items_List const*>(b); }

private:
    std::vector<std::unique_ptr<uint64_t[]>> blocks_;
};

}  // namespace paravon_test
