// The resource lookup: named resource files (JSON tables, database information, document
// descriptions) found in result lists, in the resource archives "db.dat" and "resource.dat" and
// on disk. The command-style getFile hands a file over as a byte-array container; the other
// forms give its bytes as a string, passed through the update overlay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/container/rcl_holder.h"
#include "common/container/result_container.h"

namespace Json {
class Value;
}  // namespace Json

namespace common::resources {

// Results of the command-style lookup.
inline constexpr int kFileFound = 0;
inline constexpr int kFileNotFound = 2;

// Finds the file named by `request` (a JSON object with a string member "fileName", or the bare
// name) in `rcl` (an optional TResultContainerList*), the resource list, the archives and on disk.
// `holder` is emptied first and receives the file as a container of type 64; with a request,
// `*outRcl` (when given) becomes the holder's list. `outText` is not used. Returns kFileFound,
// or kFileNotFound for a null request, an empty name or a file found nowhere.
int getFile(void* rcl, char* request, void** outRcl, char** outText, common::container::RclHolder& holder);

// The file's bytes without the update overlay; `*data` and `size` point at `out` when found and
// are null and 0 otherwise. Falls back to the file next to the module. Always 0: callers test
// the output for emptiness.
int getFileOriginal(TResultContainerList* rcl, const std::string& name, unsigned char** data,
                    std::size_t& size, std::string& out);
int getFileOriginal(TResultContainerList* rcl, const std::string& name, std::string& out);
// The same with the update overlay applied.
int getFile(TResultContainerList* rcl, const std::string& name, unsigned char** data, std::size_t& size,
            std::string& out);
int getFile(TResultContainerList* rcl, const std::string& name, std::string& out);
int getFile(const std::string& name, std::string& out);
// getFile(name, out) for a file that may be missing. When it is found nowhere (or is empty) and
// that answer came from, or was kept in, the lookup's memory, `missedAt` is set to the stamp
// under which the miss stands; otherwise to 0.
int getFile(const std::string& name, std::string& out, std::uint64_t& missedAt);
// True while a miss reported with `missedAt` still stands: nothing changed in the folders the
// lookup watches up to this call (their change queue is read here, one system call), nothing
// changed through this library since (data or database folder, archive names, resource list,
// resets, dropped archives), and a lookup would still be answered from memory (no resource list,
// logging off). A file written into a watched folder before the call ends the miss.
bool stillMissing(std::uint64_t missedAt);

// The description of a document asked of the module that serves them (command 2700): 0 with the
// text, 1 when the answer holds no text, else the command's own result with `text` unchanged.
int getDocDesc(int documentId, std::string& text);
// The same, parsed.
int getDocDesc(int documentId, Json::Value& description);
// A file asked of that module by a key such as "folder.name"; `out` is emptied first and stays
// empty for a key without ".". Always 0.
int getFileFromJsonRa(const std::string& key, std::string& out);

// Archive names searched besides "db.dat" and "resource.dat"; true when the name was new.
bool addResourceName(const std::string& name);
void removeResourceName(const std::string& name);

// Replaces the resource list by the byte-array containers of `list`, borrowed: the list must
// outlive its use. A null list just empties it.
void setRclResources(TResultContainerList* list);
// Forgets every cached ZIP archive, so the next lookup reads the archives again.
void dropZipCache();

}  // namespace common::resources

namespace common::zip {

// The entry `name` (letter case aside) of the ZIP archive found as the resource file
// `archiveName`; empty when either name is empty or the entry is missing.
std::string FromZip(const std::string& archiveName, const std::string& name);

}  // namespace common::zip
