// Free functions that query, create, copy, move and remove files and folders, set and read their
// times, and make fresh folder names. They take Path values, hand the system their output text,
// report failure by their result (false, 0) and never throw.
#pragma once

#include <cstdint>
#include <ctime>

#include "common/fs/path.h"

namespace common::fs {

// Something exists at the path (symbolic links followed).
bool isExist(const Path& path);
bool isDir(const Path& path);
// Size in bytes; 0 when the path cannot be examined.
std::int64_t getFileSize(const Path& path);

// Creates the folder and its missing ancestors (mode 0755 before the umask). Anything that already
// exists along the way counts as done. The empty path succeeds without touching the disk.
bool mkDir(const Path& path);
// Removes one file or link (never a link's target).
bool rmFile(const Path& path);
// Removes the folder tree; symbolic links inside are removed, never followed. Hidden entries stay,
// and with them the folders that hold them; the result is then false.
bool rmDir(const Path& folder);
// Removes what rmDir removes inside the folder open at `folderFd`, leaving the folder itself. The
// descriptor stays the caller's.
bool rmDirContent(int folderFd);

// Copies the file's bytes, creating the destination's folder when missing. A source that cannot be
// read leaves the destination as it was; a source and destination that are one file stay untouched.
void cpFile(const Path& source, const Path& destination);
// Moves the file: renamed within one file system; across file systems copied next to the destination,
// synced and renamed over it, and only then is the source removed. On any failure the source stays
// and the destination keeps what it held: an interrupted move never leaves it truncated.
void mvFile(const Path& source, const Path& destination);
// Copies the visible files and folders of the tree (links to folders are not copied). A destination
// that is the source or lies inside it is refused, so the copy always ends.
void cpDir(const Path& source, const Path& destination);
// Copies the tree to a destination that does not exist yet, then removes the source, but only when
// everything was copied.
void mvDir(const Path& source, const Path& destination);

// Times in whole seconds since the epoch. The setters keep the other time of the pair.
bool setFileWriteTime(Path path, long time);
bool setFileAccessTime(Path path, long time);
// The system keeps no creation time: the same as setFileWriteTime.
bool setFileCreationTime(Path path, long time);
long getFileWriteTime(const Path& path);
long getFileAccessTime(const Path& path);
// The modification time.
long getFileCreationTime(const Path& path);

// base/"YYYY.MM.DD-hh.mm.ss.<ns>" that does not exist yet, else that name with ".0", ".1", ...
// Nothing is created.
Path generateTimeFolderName(const Path& base);
// base joined with a new random GUID text; not tested, nothing created.
Path generateUUIDFolderName(const Path& base);

}  // namespace common::fs
