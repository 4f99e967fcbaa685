// The results folder named by the setting "saveResultsPath". Clients choose it and the service runs
// as root, so it empties only a folder it made itself (the one carrying the marker file), never
// follows a link there and never takes the root folder, and result files go only into a usable one.
#pragma once

#include <string>

namespace paravon {

// The file the service writes into every results folder it creates.
inline constexpr char kResultsFolderMarker[] = ".paravon-results";

// An absolute path to a real folder (not a symbolic link) other than the root folder.
bool IsUsableResultsFolder(const std::string& path);

// Readies the folder for a new document: a missing folder is created (mode 0750) with its marker;
// the service's own folder is emptied of the previous document's results (hidden entries stay).
// Any other folder is left as it is, and so is anything that is not a usable folder; both with a
// warning.
void PrepareResultsFolder(const std::string& path);

}  // namespace paravon
