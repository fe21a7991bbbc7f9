#pragma once
// Makes a project file of a given content through the project store: the
// store's own new project (tables and base row), then every row, then the
// store's close with its compaction. The build makes the program's default
// projects with it.
#include <QString>

#include <cstdint>

#include "app/shell/DefaultProjectContent.h"

namespace orvo::shell {

// Replaces any file at the path. 0 when every row was written and the file
// closed, else the number of the first failure (logged); the engine object
// (MProjectFile.InitializeFileObjects) must exist.
std::int32_t WriteProjectContent(const QString &path, const DefaultProjectContent &content);

} // namespace orvo::shell
