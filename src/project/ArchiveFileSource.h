#pragma once
// The project file as libzip sees it. libzip's own file source renames its
// temporary file over the project without flushing it and deletes an
// archive that has lost its last entry; this source flushes the new file
// and its folder before and after the rename, keeps a locked temporary file
// that a later open recognises as a leftover, and turns "remove" into an
// empty archive.

#include <string>

typedef struct zip_source zip_source_t;
typedef struct zip_error zip_error_t;

namespace krk {

// The 22-byte end record of an archive without entries.
std::string EmptyArchiveBytes();
// Replaces the file with an empty archive (atomically, flushed).
void WriteEmptyArchive(const std::string& path);

// A source over the project file. Without write support libzip opens the
// archive read-only and can never change the file. Every new file the
// source writes ends with trailer (bytes after the archive's end record).
zip_source_t* CreateProjectFileSource(const std::string& path, bool writable, zip_error_t* error,
                                      const std::string& trailer = {});

// Prefix of the temporary files a save writes beside the project.
std::string SaveFilePrefix(const std::string& path);
// Deletes temporary files that an interrupted save left beside the project;
// a file another process is still writing (it holds a lock) stays.
void RemoveLeftoverSaveFiles(const std::string& path);

} // namespace krk
