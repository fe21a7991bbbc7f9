#pragma once
// Small file procedures. As on Windows, a read-only file (no owner write
// bit) is not deleted, renamed over or replaced, and neither is a file
// another open holds locked (an advisory open-file-description lock, the
// stand-in for a Windows share mode).
#include "app/foundation/ByteArray.h"

#include <QString>

#include <cstdint>

namespace MFileUtilities {

bool KillFile(const QString &path);
bool IsDirectoryEmpty(const QString &folder);
// Refuses to replace an existing new path, as Windows does.
bool RenameFile(const QString &oldPath, const QString &newPath);
bool FileExists(const QString &path); // files and folders alike
bool SaveBinData(const ByteArray &bytes, const QString &path);
// 0 and the whole file; 76 when no such file; another error number (logged)
// when the file cannot be read whole, an empty file included.
std::int32_t GetBinaryDataFromFile(const QString &path, ByteArray &bytes);

// True when the file cannot be changed: read-only, or locked by an open.
bool IsFileInUse(const QString &path);

} // namespace MFileUtilities
