#pragma once
// What the palette editor and the palette windows do to a palette file:
// the nodes they show for it, adding a component command, removing and
// moving entries, and the command-data record of an entry. Every
// operation opens the file, works and closes it. Failures are raised to
// the caller.
#include "app/ir/palettes/CComponentCommands.h"
#include "app/model/OrvoCommandData.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace modVarnet {

// One node of a palette tree: the name as stored, "Cmd" or "ToggleCmd",
// and the record number of the entry's first record.
struct PaletteNode {
    QString Text;
    QString Image;
    std::int32_t Tag = 0;
    bool IsToggle() const { return Image == QLatin1String("ToggleCmd"); }
};

// A new, empty palette: one record of zero bytes.
void CreateEmptyPalette(const QString &path);

// The entries for the editor's palette tree. A toggle half without its
// partner (the next record of exactly the same brand, component and name
// with the single flag clear too) is told to the user and becomes a single
// command in the file.
std::vector<PaletteNode> ReadPaletteEntries(const QString &path);

// The entries for a palette window: a count above the records the file
// holds is corrected in the file; records without a name before the last
// are left out; a toggle pair needs equal names only, and nothing else is
// written.
std::vector<PaletteNode> ListPaletteNodes(const QString &path);

// Appends the command with the brand (warnings for a code the checker
// refuses or whose length it corrects, the corrected length kept in the
// command). The command must have a code.
void AppendCommandToPalette(const QString &path, BCICommand &command, const QString &brand);

// Removes the entry at node position (from 1) or moves the entry at from
// to to; nodes says for each node of the palette's tree, in order, whether
// it is a toggle entry (two records). Positions outside the entries do
// nothing.
void DeletePaletteEntry(const QString &path, const std::vector<bool> &nodes, std::int32_t position);
void MovePaletteEntry(const QString &path, const std::vector<bool> &nodes, std::int32_t from, std::int32_t to);

// The command-data record of the entry starting at record number; a
// toggle entry takes its toggle code from the next record.
orvo::model::OrvoCommandData PaletteCommandData(const QString &path, std::int32_t recordNumber, bool toggle);

} // namespace modVarnet
