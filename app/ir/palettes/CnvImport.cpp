/*
 * Brings the commands of a palette file into the component file of a brand. ImportCnvFile takes
 * brand and component from the first record, sees to their list entries and calls MergeCnvIntoBci,
 * which reads the component file, replaces or appends records in memory and writes the result in
 * one go. WriteBrandComponent stamps a brand and component on a palette file, which supplies what
 * ImportCnvFile refuses to go on without. Errors in the other two functions reach their caller,
 * while ImportCnvFile turns them into a message and false.
 */
#include "app/ir/palettes/CnvImport.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/modGeneral.h"
#include "app/foundation/modGeneralHelpers.h"
#include "app/ir/palettes/IrRecords.h"
#include "app/ir/palettes/modVarnetLists.h"
#include "platform/ui/Cp1252.h"
#include "platform/ui/DialogSeam.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <set>

namespace modVarnet {

namespace {
// Names from a converted file make file names and list lines: no control
// characters.
QString key(const QString &field) { return RecordText(CleanName(field)).toUpper(); }

// The component is put in capitals here, the name only cleaned, so callers pass the name in
// capitals. Count stays at its default; the merge sets it on the first record of the file.
BCIRecord commandOf(const PaletteRecord &cnv, const QString &name)
{
    BCIRecord r;
    r.Name = CleanName(name);
    r.Component = CleanName(cnv.Component).toUpper();
    r.Length = cnv.Length;
    r.Code = cnv.Code;
    return r;
}
} // namespace

void WriteBrandComponent(const QString &cnvPath, const QString &brand, const QString &component)
{
    if (!QFileInfo(cnvPath).isFile())
        return;
    std::vector<PaletteRecord> records = ReadPaletteFile(cnvPath);
    // Only the records that Counted covers are stamped, but the whole vector is written back, so
    // records after them are kept unchanged.
    const std::size_t n = Counted(records, cnvPath).size();
    for (std::size_t i = 0; i < n; ++i) {
        records[i].Brand = modGeneral::TrimUpper(brand);
        records[i].Component = modGeneral::TrimUpper(component);
    }
    WritePaletteFile(cnvPath, records);
}

// With overwrite, a command replaces the record of the same name; without it, each command is
// appended and a name repeated within the palette file gets a number.
bool MergeCnvIntoBci(const QString &cnvPath, const QString &brand, bool overwrite)
{
    const std::vector<PaletteRecord> cnv = CountedPaletteRecords(cnvPath);
    const QString path = ComponentFileName(brand);
    std::vector<BCIRecord> file = CountedBciRecords(path);
    const QString c = cnv.empty() ? QString() : key(cnv.front().Component);
    if (overwrite) {
        // The positions of the component's commands by name, each name's
        // first position first: one look-up per command, not a pass.
        QHash<QString, std::set<std::size_t>> at;
        for (std::size_t i = 0; i < file.size(); ++i)
            if (key(file[i].Component) == c)
                at[key(file[i].Name)].insert(i);
        for (const PaletteRecord &r : cnv) {
            const QString name = key(r.Name);
            std::size_t i = file.size();
            if (auto found = at.find(name); found != at.end() && !found->empty()) {
                // The position is taken out under the name looked up and put back below under the
                // name written. If PLAY stands at 3 and 9, each PLAY of the palette file goes to
                // 3, so the last one wins and 9 stays as it was.
                i = *found->begin();
                found->erase(found->begin());
            } else {
                file.emplace_back();
            }
            const BCIRecord copied = commandOf(r, r.Name.toUpper());
            BCIRecord &e = file[i];
            e.Name = copied.Name;
            e.Component = copied.Component;
            e.Length = copied.Length;
            e.Code = copied.Code;
            // Appended records are entered too, so a later command of the same name overwrites the
            // new record instead of adding another.
            if (key(e.Component) == c)
                at[key(e.Name)].insert(i);
        }
    } else {
        // The names this call has written for the component.
        QSet<QString> written;
        // Three commands named PLAY become PLAY, PLAY1 and PLAY2. Only names written by this call
        // are compared, not those already in the file; ImportCnvFile comes this way only when the
        // file has no records of the component.
        for (const PaletteRecord &r : cnv) {
            QString suffix;
            for (int k = 0;;) {
                const QString candidate = (RecordText(r.Name) + suffix).toUpper();
                if (!written.contains(candidate)) {
                    file.push_back(commandOf(r, candidate.left(kNameWidth)));
                    if (key(file.back().Component) == c)
                        written.insert(key(file.back().Name));
                    break;
                }
                // A name that fills the field has no room for a number, as the cut to kNameWidth
                // would remove it. Such a repeat is left out, and so is one for which the numbers
                // up to 40 are all taken.
                if (RecordText(r.Name).size() >= kNameWidth || k >= 40)
                    break;
                suffix = QString::number(++k);
            }
        }
    }
    // Checked before the write, so a total that is refused leaves the file on disk as it was.
    RequireCountable(file.size(), path);
    if (file.empty())
        file.emplace_back();
    else
        file.front().Count = static_cast<std::int16_t>(file.size());
    WriteBciFile(path, file);
    return true;
}

bool ImportCnvFile(const QString &cnvPath)
{
    const auto body = [&] {
        const std::vector<PaletteRecord> records = CountedPaletteRecords(cnvPath);
        // An empty list has no front, so a palette file without records is judged by a default
        // record.
        const PaletteRecord first = records.empty() ? PaletteRecord() : records.front();
        const QString brand = key(first.Brand);
        const QString component = key(first.Component);
        const QString file = QFileInfo(cnvPath).fileName();
        if (brand.isEmpty() || component.isEmpty()) {
            orvo::ui::MsgBox((brand.isEmpty() ? QStringLiteral("No Brand is specified for ")
                                              : QStringLiteral("No Component is specified for ")) +
                             file);
            return false;
        }

        const QStringList brands = ReadListLines(ListFilePath(kBrandList));
        // AddBrand is called only for a brand not yet listed; if it returns false, the import ends
        // before the component list and the merge.
        if (std::none_of(brands.begin(), brands.end(),
                         [&](const QString &l) { return modGeneral::TrimUpper(l) == brand; }) &&
            !AddBrand(brand))
            return false;

        AddComponentLine(kComponentList, component);
        SetPaletteComponent(component);

        const QString bci = ComponentFileName(brand);
        // Without a component file there is nothing to replace, so the user is not asked and the
        // commands are only appended.
        if (!QFileInfo(bci).isFile()) {
            if (!MergeCnvIntoBci(cnvPath, brand, false))
                return false;
            orvo::ui::MsgBox(component + QStringLiteral(" was added in the ") + brand + QStringLiteral(".bci file."));
            return true;
        }
        const auto held = CountedBciRecords(bci);
        // Decides both whether the user is asked and how the merge runs: a component already in
        // the file is overwritten after a Yes, a new one is appended without a question.
        const bool found = std::any_of(held.begin(), held.end(),
                                       [&](const BCIRecord &r) { return key(r.Component) == component; });
        if (found && orvo::ui::MsgBox(component + QStringLiteral(" is already listed.  Do you want to merge and "
                                                                 "overwrite any duplicates?"),
                                      orvo::ui::MsgButtons::YesNo, orvo::ui::MsgIcon::None,
                                      QStringLiteral("Duplicate Component")) != orvo::ui::MsgResult::Yes)
            return false;
        if (!MergeCnvIntoBci(cnvPath, brand, found))
            return false;
        orvo::ui::MsgBox(component + QStringLiteral(" was merged in the ") + brand + QStringLiteral(".bci file."));
        return true;
    };
    // A file that cannot be imported says why; the others go on.
    return orvo::trappedWith(body, [&](const orvo::TrappedError &e) {
        modGeneral::ShowUserMessage(42, QFileInfo(cnvPath).fileName() + QStringLiteral(" was not imported: ") +
                                            e.description,
                                    QStringLiteral("frmCCF"), QStringLiteral("ImportCnvFile"), e.description, e.number,
                                    e.line);
        return false;
    });
}

} // namespace modVarnet
