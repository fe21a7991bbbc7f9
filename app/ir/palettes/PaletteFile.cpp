/*
 * Turns a palette's flat list of records into the entries a tree shows, and carries edits back to
 * the file. The two readers pair toggle halves differently: ReadPaletteEntries wants equal brand,
 * component and name and rewrites a lone half, while ListPaletteNodes compares names only.
 * Deleting and moving regroup the records by the caller's toggle flags and rewrite the whole file,
 * whereas appending writes single records in place and the count last. The flags must come from a
 * tree that still matches the file, because they are not checked against the codes.
 */
#include "app/ir/palettes/PaletteFile.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/modGeneral.h"
#include "app/foundation/modVarnet.h"
#include "platform/ui/DialogSeam.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace modVarnet {

namespace {
const QString kCmd = QStringLiteral("Cmd");
// PaletteNode::IsToggle compares with this same text, so the two must change together.
const QString kToggleCmd = QStringLiteral("ToggleCmd");

std::vector<PaletteRecord> countedRecords(const QString &path) { return CountedPaletteRecords(path); }

// The records of each entry, as the nodes divide them; records no node
// covers stay together at the end so that none is lost.
std::vector<std::vector<PaletteRecord>> entriesOf(const std::vector<PaletteRecord> &records,
                                                  const std::vector<bool> &nodes)
{
    // Five records with the flags single, toggle, single give entries of 1, 2 and 1 records, and
    // the fifth record forms an extra entry.
    std::vector<std::vector<PaletteRecord>> entries;
    std::size_t at = 0;
    for (bool toggle : nodes) {
        // Clamped to what is left: a toggle flag on the last record takes one record, and flags
        // beyond the end give empty entries, so entry and node indexes stay equal.
        const std::size_t take = std::min<std::size_t>(toggle ? 2 : 1, records.size() - at);
        entries.emplace_back(records.begin() + static_cast<std::ptrdiff_t>(at),
                             records.begin() + static_cast<std::ptrdiff_t>(at + take));
        at += take;
    }
    if (at < records.size())
        entries.emplace_back(records.begin() + static_cast<std::ptrdiff_t>(at), records.end());
    return entries;
}

void rewrite(const QString &path, const std::vector<std::vector<PaletteRecord>> &entries)
{
    std::vector<PaletteRecord> out;
    for (const auto &e : entries)
        out.insert(out.end(), e.begin(), e.end());
    // With every entry gone one default record is written, so the file keeps a record 1. Otherwise
    // the count is set anew, since another record may now be first; counts left in later records
    // mean nothing.
    if (out.empty())
        out.emplace_back();
    else
        out.front().Count = static_cast<std::int16_t>(std::min<std::size_t>(out.size(), INT16_MAX));
    WritePaletteFile(path, out);
}

// The code check before a code goes into a palette.
void checkCode(const ByteArray &code, std::int16_t &length)
{
    // A result of 0 only warns and keeps the length. Any other result that differs replaces it, so
    // a length of 40 with a result of 38 becomes 38 in the caller's command as well.
    const std::int16_t v = VerifyPenhalloFormat(code);
    if (v == 0)
        modGeneral::ShowUserMessage(42, QStringLiteral("Invalid IR Format. This command might cause undesirable operation."));
    else if (v != length) {
        modGeneral::ShowUserMessage(
            42, QStringLiteral("This command has an error. The error will tried to be fixed, but be sure to test!"));
        length = v;
    }
}
} // namespace

void CreateEmptyPalette(const QString &path)
{
    PaletteRecord empty;
    PalRecordIO(path, 1, empty, 2);
}

std::vector<PaletteNode> ReadPaletteEntries(const QString &path)
{
    std::vector<PaletteNode> nodes;
    std::vector<PaletteRecord> records = countedRecords(path);
    const auto n = static_cast<std::int32_t>(records.size());
    for (std::int32_t i = 0; i < n; ++i) {
        PaletteRecord &r = records[std::size_t(i)];
        if (!IsToggleHalf(r.Code)) {
            nodes.push_back({r.Name, kCmd, i + 1});
            continue;
        }
        if (i + 1 < n) {
            const PaletteRecord &next = records[std::size_t(i) + 1];
            // Pairs are taken from the front: of three matching halves in records 1 to 3, the
            // first two pair up and the third is left alone.
            if (IsToggleHalf(next.Code) && next.Name == r.Name && next.Brand == r.Brand &&
                next.Component == r.Component) {
                nodes.push_back({r.Name, kToggleCmd, i + 1});
                // Steps over the second half, which belongs to the node just added.
                ++i;
                continue;
            }
        }
        orvo::ui::MsgBox(
            QStringLiteral("Invalid Toggle Command found.  This command will no longer be a Toggle Command."));
        // Setting the bit turns a first byte of 0x01 into 0x03, so the next reading takes the
        // record as a single command and does not ask again. The byte exists, as an empty code is
        // no toggle half.
        r.Code[0] |= kSingleFlag;
        PalRecordIO(path, i + 1, r, 2);
        nodes.push_back({r.Name, kCmd, i + 1});
    }
    return nodes;
}

std::vector<PaletteNode> ListPaletteNodes(const QString &path)
{
    std::vector<PaletteNode> nodes;
    std::vector<PaletteRecord> records = ReadPaletteFile(path);
    if (records.empty())
        return nodes;
    // Rounding matches a short last record only when at least about half of it is there: 595 bytes
    // are 3.6 records and give 4, 575 bytes are 3.5 less a little and give 3.
    const double held = static_cast<double>(QFileInfo(path).size()) / kPaletteRecordSize;
    const auto rounded = static_cast<std::int32_t>(std::nearbyint(held)); // half to even
    std::int32_t n = records.front().Count;
    if (n > rounded) {
        n = rounded;
        PaletteRecord first = records.front();
        // The cast loses nothing, because n is now below a count that was itself 16-bit.
        first.Count = static_cast<std::int16_t>(n);
        PalRecordIO(path, 1, first, 2);
        // The copy in memory must follow the file, since Counted works from these records.
        records.front() = first;
    }
    // Records beyond a count too low are still the user's commands.
    records = Counted(std::move(records), path);
    n = static_cast<std::int32_t>(records.size());
    for (std::int32_t i = 1; i <= n; ++i) {
        const PaletteRecord &r = records[std::size_t(i - 1)];
        // The last record has no successor to pair with and gets a node even without a name.
        if (i == n) {
            nodes.push_back({r.Name, kCmd, i});
            break;
        }
        if (RecordText(r.Name).isEmpty())
            continue;
        // As i counts from 1, index i is the record after r.
        const PaletteRecord &next = records[std::size_t(i)];
        if (next.Name == r.Name && IsToggleHalf(r.Code) && IsToggleHalf(next.Code)) {
            nodes.push_back({r.Name, kToggleCmd, i});
            ++i;
        } else {
            nodes.push_back({r.Name, kCmd, i});
        }
    }
    return nodes;
}

void AppendCommandToPalette(const QString &path, BCICommand &command, const QString &brand)
{
    // New records follow every record that counts, also those beyond a
    // damaged count; a count that cannot grow is refused before any write.
    const std::vector<PaletteRecord> records = countedRecords(path);
    // Checked for both halves together, so a toggle command is never refused after its first half
    // is written.
    RequireCountable(records.size() + (command.Kind == BCICommand::Toggle ? 2 : 1), path);
    PaletteRecord buffer;
    PalRecordIO(path, 1, buffer, 1);
    // With no counted records r is 1, and the command overwrites record 1.
    std::int32_t r = static_cast<std::int32_t>(records.size()) + 1;
    // Must run before the copy into buffer, because it may correct the length.
    checkCode(command.Code, command.Length);
    buffer.Brand = brand;
    buffer.Component = command.Component;
    buffer.Name = command.Name;
    buffer.Length = command.Length;
    buffer.Code = command.Code;
    PalRecordIO(path, r, buffer, 2);
    // Brand, component and name stay in the buffer from the first half, which is what lets both
    // readers pair the records.
    if (command.Kind == BCICommand::Toggle) {
        ++r;
        checkCode(command.ToggleCode, command.ToggleLength);
        buffer.Length = command.ToggleLength;
        buffer.Code = command.ToggleCode;
        PalRecordIO(path, r, buffer, 2);
    }
    // The buffer holds the last command written, so record 1 is read again and only its count
    // changed. Adding a toggle command to 4 records makes the count 6.
    PalRecordIO(path, 1, buffer, 1);
    buffer.Count = static_cast<std::int16_t>(r);
    PalRecordIO(path, 1, buffer, 2);
}

void DeletePaletteEntry(const QString &path, const std::vector<bool> &nodes, std::int32_t position)
{
    if (position < 1)
        return;
    auto entries = entriesOf(countedRecords(path), nodes);
    // The extra entry of records without a node cannot be deleted: its position is above
    // nodes.size().
    if (static_cast<std::size_t>(position) > nodes.size() || static_cast<std::size_t>(position) > entries.size())
        return;
    entries.erase(entries.begin() + (position - 1));
    rewrite(path, entries);
}

void MovePaletteEntry(const QString &path, const std::vector<bool> &nodes, std::int32_t from, std::int32_t to)
{
    auto entries = entriesOf(countedRecords(path), nodes);
    const auto count = static_cast<std::int32_t>(std::min(nodes.size(), entries.size()));
    if (from < 1 || to < 1 || from > count || to > count || from == to)
        return;
    auto moved = entries[std::size_t(from - 1)];
    entries.erase(entries.begin() + (from - 1));
    // After the erase, index to - 1 is the final place in both directions: in A B C D, moving 1 to
    // 3 gives B C A D, and 4 to 2 gives A D B C.
    entries.insert(entries.begin() + (to - 1), moved);
    rewrite(path, entries);
}

orvo::model::OrvoCommandData PaletteCommandData(const QString &path, std::int32_t recordNumber, bool toggle)
{
    orvo::model::OrvoCommandData data;
    PaletteRecord r;
    PalRecordIO(path, recordNumber, r, 1);
    data.Name = RecordText(r.Name);
    data.Brand = RecordText(r.Brand);
    data.Component = RecordText(r.Component);
    data.CodeBytes = CodeOf(r.Code, r.Length);
    // Taken from the bytes and not from the record, so a stored length of 120 becomes 100.
    data.CodeLen = static_cast<std::int32_t>(data.CodeBytes.size());
    if (toggle) {
        PaletteRecord t;
        // Past the end of the file this reads a zero record, which leaves the toggle code empty.
        PalRecordIO(path, recordNumber + 1, t, 1);
        data.ToggleBytes = CodeOf(t.Code, t.Length);
        data.ToggleLen = static_cast<std::int32_t>(data.ToggleBytes.size());
    }
    data.CommandType = 1;
    return data;
}

} // namespace modVarnet
