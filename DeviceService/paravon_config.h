// The service's configuration file: one JSON object of top-level keys (library paths, logging
// configuration, persisted reader settings), held in memory for the life of the process. Reads
// and writes go to the in-memory document; only SaveConfig touches the file again.
#pragma once

#include <memory>
#include <string>

class ParavonConfig {
public:
    static ParavonConfig& get();

    // Loads the file; an empty path means "./paravon.conf". The file must hold one JSON object.
    bool Init(const std::string& path);

    // Copy a top-level member of the getter's JSON type into `value`; on failure log a line and
    // leave `value` as it was. GetInt takes only integers that fit 32 bits.
    bool GetBool(const char* name, bool& value) const;
    bool GetInt(const char* name, int& value) const;
    bool GetString(const char* name, std::string& value) const;
    // Whether the file has a top-level member of that name, of any type; logs nothing, for keys
    // that are usually left out.
    bool Has(const char* name) const;

    // Replace the member's value, whatever its type was, or append a new member.
    bool SetBool(const char* name, bool value);
    bool SetInt(const char* name, int value);
    bool SetString(const char* name, const std::string& value);

    // Writes the document compactly to the path of the last Init. The old file is replaced only
    // once the new one is wholly on disk, so a failed write leaves it intact.
    bool SaveConfig();

    ~ParavonConfig();
    ParavonConfig(const ParavonConfig&) = delete;
    ParavonConfig& operator=(const ParavonConfig&) = delete;

protected:
    // The service uses the one instance of get(); tests build fresh ones through a subclass.
    ParavonConfig();

private:
    struct Document;

    std::string defaultPath_ = "./paravon.conf";
    std::string activePath_;
    // The parsed file; kept behind a pointer so the JSON library stays out of this header.
    std::unique_ptr<Document> document_;
    bool initialized_ = false;
};
