#include "app/ir/palettes/CnvImport.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/modGeneralHelpers.h"
#include "app/ir/palettes/IrRecords.h"
#include "app/ir/palettes/modVarnetLists.h"
#include "platform/ui/Cp1252.h"
#include "platform/ui/DialogSeam.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace modVarnet {

namespace {
QString key(const QString &field) { return RecordText(field).toUpper(); }

// Record 1's count many records, as far as the file holds them.
template <typename R>
std::vector<R> counted(std::vector<R> records)
{
    const std::int32_t n = records.empty() ? 0 : std::max<std::int32_t>(records.front().Count, 0);
    if (static_cast<std::size_t>(n) < records.size())
        records.resize(static_cast<std::size_t>(n));
    return records;
}

BCIRecord commandOf(const PaletteRecord &cnv, const QString &name)
{
    BCIRecord r;
    r.Name = name;
    r.Component = cnv.Component.toUpper();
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
    const std::size_t n = counted(records).size();
    for (std::size_t i = 0; i < n; ++i) {
        records[i].Brand = modGeneral::TrimUpper(brand);
        records[i].Component = modGeneral::TrimUpper(component);
    }
    WritePaletteFile(cnvPath, records);
}

bool MergeCnvIntoBci(const QString &cnvPath, const QString &brand, bool overwrite)
{
    const std::vector<PaletteRecord> cnv = counted(ReadPaletteFile(cnvPath));
    const QString path = ComponentFileName(brand);
    std::vector<BCIRecord> file = counted(ReadBciFile(path));
    const QString c = cnv.empty() ? QString() : key(cnv.front().Component);
    if (overwrite) {
        for (const PaletteRecord &r : cnv) {
            auto it = std::find_if(file.begin(), file.end(), [&](const BCIRecord &e) {
                return key(e.Component) == c && key(e.Name) == key(r.Name);
            });
            if (it == file.end())
                it = file.insert(file.end(), BCIRecord());
            const BCIRecord copied = commandOf(r, r.Name.toUpper());
            it->Name = copied.Name;
            it->Component = copied.Component;
            it->Length = copied.Length;
            it->Code = copied.Code;
        }
    } else {
        const std::size_t existing = file.size();
        for (const PaletteRecord &r : cnv) {
            QString suffix;
            for (int k = 0;;) {
                const QString candidate = (RecordText(r.Name) + suffix).toUpper();
                const bool taken = std::any_of(file.begin() + static_cast<std::ptrdiff_t>(existing), file.end(),
                                               [&](const BCIRecord &e) {
                                                   return key(e.Component) == c && key(e.Name) == candidate;
                                               });
                if (!taken) {
                    file.push_back(commandOf(r, candidate.left(kNameWidth)));
                    break;
                }
                if (RecordText(r.Name).size() >= kNameWidth || k >= 40)
                    break;
                suffix = QString::number(++k);
            }
        }
    }
    if (file.empty())
        file.emplace_back();
    else
        file.front().Count = static_cast<std::int16_t>(std::min<std::size_t>(file.size(), INT16_MAX));
    WriteBciFile(path, file);
    return true;
}

bool ImportCnvFile(const QString &cnvPath)
{
    return orvo::trapped("frmCCF", "ImportCnvFile", false, [&] {
        PaletteRecord first;
        PalRecordIO(cnvPath, 1, first, 1);
        const QString brand = key(first.Brand);
        const QString component = key(first.Component);

        const QStringList brands = ReadListLines(ListFilePath(kBrandList));
        if (std::none_of(brands.begin(), brands.end(),
                         [&](const QString &l) { return modGeneral::TrimUpper(l) == brand; }))
            AddBrand(brand);

        const QString listPath = ListFilePath(kComponentList);
        bool listed = false;
        for (const QString &line : ReadListLines(listPath)) {
            const QString l = modGeneral::TrimUpper(line);
            const qsizetype eq = l.indexOf(QLatin1Char('='));
            if (!l.isEmpty() && eq >= 0 && l.left(eq) == QLatin1String("COMPONENT") && l.mid(eq + 1) == component)
                listed = true;
        }
        if (!listed) {
            QFile f(listPath);
            const QByteArray add = "\rCOMPONENT=" + orvo::platform::toCp1252(component) + "\r\n";
            if (!f.open(QIODevice::Append) || f.write(add) != add.size() || !f.flush())
                orvo::raise(orvo::err::PathFileAccess, f.errorString() + QStringLiteral(": ") + listPath);
        }
        SetPaletteComponent(component);

        const QString bci = ComponentFileName(brand);
        if (!QFileInfo(bci).isFile()) {
            if (!MergeCnvIntoBci(cnvPath, brand, false))
                return false;
            orvo::ui::MsgBox(component + QStringLiteral(" was added in the ") + brand + QStringLiteral(".bci file."));
            return true;
        }
        const auto records = counted(ReadBciFile(bci));
        const bool found = std::any_of(records.begin(), records.end(),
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
    });
}

} // namespace modVarnet
