#pragma once
// Converted CCF files (".cnv", palette records whose brand the user gives)
// into the brands' component files and the brand and component lists.
#include <QString>

namespace modVarnet {

// Writes brand and component (trimmed, capitals) into every counted record
// of the converted file; nothing for a missing file. Raises on failure.
void WriteBrandComponent(const QString &cnvPath, const QString &brand, const QString &component);

// Copies the converted file's commands into the brand's component file.
// Overwriting replaces the commands of equal name of the component and
// appends the rest; adding appends every command, a name the same call
// has written already taking the suffix 1 to 40 (a command is left out
// when none is free). Raises on failure.
bool MergeCnvIntoBci(const QString &cnvPath, const QString &brand, bool overwrite);

// Imports one converted file: its brand into the brand list, its component
// into "cmpnnt.lst", its commands into the brand's component file (asking
// before a component the file holds is merged). False when nothing was
// written or on any failure (logged).
bool ImportCnvFile(const QString &cnvPath);

} // namespace modVarnet
