/*
 * Reads, creates, saves and deletes the files that hold a component's RS-232 commands as
 * fixed-size records. The two Create methods first ask m_GetBCIFileName for the path, then either
 * read the file found there or build a component and save it. Saving goes through
 * ComponentRecords, which lays out the records in memory before the file is touched. Errors are
 * raised inside steps or trapped blocks, so callers see a null, false or partly filled result
 * instead of an exception.
 */
#include "app/rs232/CRSFileHandler.h"

#include "app/foundation/MFileUtilities.h"
#include "app/rs232/CRS232NamesAndUtils.h"
#include "app/rs232/Rs232Steps.h"
#include "platform/ui/Cp1252.h"
#include "platform/ui/DialogSeam.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

namespace orvo::rs232 {

namespace {
constexpr const char *kModule = "OrvoTovrin.CRSFileHandler";

// Text is cut to the field width and padded with blanks, so the replacement is exactly as long as
// the field. Any other length would shift the fields behind it and change the record size.
void putText(QByteArray &record, int offset, const QString &text)
{
    // A control character in a name would make the file unreadable.
    QByteArray bytes = orvo::platform::toCp1252(WithoutControls(text).left(rsrecord::kTextWidth)).left(rsrecord::kTextWidth);
    bytes = bytes.leftJustified(rsrecord::kTextWidth, ' ');
    record.replace(offset, rsrecord::kTextWidth, bytes);
}

// The user is told what kept a file from being read whole; the texts say
// what happened and then why.
void tellRefused(const QString &path, const QString &reason)
{
    orvo::ui::MsgBox(QStringLiteral("The RS-232 file cannot be opened:\r\n%1\r\n%2").arg(path, reason),
                     orvo::ui::MsgButtons::OkOnly, orvo::ui::MsgIcon::Exclamation);
}

void tellPassedOver(const QString &path, const QStringList &lines)
{
    orvo::ui::MsgBox(QStringLiteral("Part of the RS-232 file could not be read:\r\n%1\r\n%2\r\nSaving it again "
                                    "keeps only what is shown.")
                         .arg(path, lines.join(QStringLiteral("\r\n"))),
                     orvo::ui::MsgButtons::OkOnly, orvo::ui::MsgIcon::Exclamation);
}

} // namespace

// Raises instead of returning a partial list, so call it inside a step or trapped block.
QStringList ReadRs232TextList(const QString &path)
{
    Rs232ListRead list = ReadRs232List(path);
    if (!list.ok)
        orvo::raise(orvo::err::PathFileAccess, list.reason);
    return std::move(list.lines);
}

// The pointer is used later to build paths and to find the component list, so names must be
// non-null and outlive the handler.
CRSFileHandler::CRSFileHandler(const CRS232NamesAndUtils *names) : m_Names(names) {}

QString CRSFileHandler::FixCmdName(const QString &name) const { return FixRs232Name(name); }

bool CRSFileHandler::DeleteFile(const QString &path)
{
    StepTrap run(kModule, "OrvoTovrin.CRSFileHandler.DeleteFile");
    run.step([&] {
        QFileInfo info(path);
        // A missing file needs no deleting, and a folder is left alone.
        if (!info.exists() || info.isDir())
            return;
        // A read-only file can refuse deletion on Windows, so write permission is added first.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
        QFile file(path);
        if (!file.remove())
            orvo::raise(orvo::err::PathFileAccess, QStringLiteral("%1 cannot be deleted: %2").arg(path, file.errorString()));
    });
    return true;
}

// Null means the file was refused. A missing or unreadable file gives a component without commands
// that still carries the path, so callers must tell null from empty.
CRs232ComponentPtr CRSFileHandler::ReadComponents(const QString &path)
{
    StepTrap run(kModule, "OrvoTovrin.CRSFileHandler.ReadComponents");
    Rs232FileRead read;
    run.step([&] { read = ReadRs232File(path); });
    if (read.refused()) {
        // The raise ends only this step, which records the error; the message and the null return
        // follow.
        run.step([&] { orvo::raise(orvo::err::BadFileName, QStringLiteral("%1 is refused: %2").arg(path, read.reason)); });
        tellRefused(path, read.reason);
        return nullptr;
    }
    auto component = std::make_shared<CRs232Component>();
    run.step([&] {
        if (read.verdict == Rs232FileRead::Verdict::Missing)
            orvo::raise(orvo::err::FileNotFound, QStringLiteral("File not found: %1").arg(path));
        if (read.verdict == Rs232FileRead::Verdict::Unreadable)
            orvo::raise(orvo::err::PathFileAccess, QStringLiteral("%1 cannot be read: %2").arg(path, read.reason));
    });
    for (const Rs232Record &record : read.records) {
        // One step per record, so a record that fails is left out while the rest still load.
        run.step([&] {
            auto command = std::make_shared<CRS232Command>();
            // A record without data still becomes a command, with its names only.
            if (!record.data.isEmpty()) {
                const auto *data = reinterpret_cast<const std::uint8_t *>(record.data.constData());
                command->AssignData(ByteArray(data, data + record.data.size()), static_cast<std::int32_t>(record.data.size()));
            }
            command->SetCommandName(record.name);
            command->SetBrandName(record.brand);
            command->SetComponentName(record.component);
            component->AddRS232Cmd(command, 0);
        });
    }
    run.step([&] {
        // The component takes its names from the last record; with no records both names are
        // empty.
        const Rs232Record *last = read.records.empty() ? nullptr : &read.records.back();
        component->SetComponentName(last ? last->component : QString());
        component->SetBrandName(last ? last->brand : QString());
        component->SetFileName(path);
    });
    // The records that could be read are still returned; the user is warned because saving would
    // drop the others.
    if (!read.passedOver.isEmpty()) {
        run.step([&] {
            orvo::raise(orvo::err::InvalidCall,
                        QStringLiteral("%1 is damaged: %2").arg(path, read.passedOver.join(QLatin1Char(' '))));
        });
        tellPassedOver(path, read.passedOver);
    }
    return component;
}

// Produces one record of kSize bytes per command, so three commands give three times kSize. Brand
// and component come from the component, not from the single commands, which makes them the same
// in every record. A component without commands gives an empty array.
QByteArray CRSFileHandler::ComponentRecords(const CRs232Component &component)
{
    QByteArray out;
    for (const CRS232CommandPtr &command : component) {
        // Starting from zeros leaves the data bytes behind a short command at 0.
        QByteArray record(rsrecord::kSize, '\0');
        putText(record, rsrecord::kComponentOffset, component.ComponentName());
        putText(record, rsrecord::kBrandOffset, component.BrandName());
        putText(record, rsrecord::kCommandOffset, command->CommandName());
        const std::int32_t length = command->CmdLen();
        // This limit keeps the copy loop below inside the record's data field. Raising here
        // abandons the whole array, so no shortened command is saved.
        if (length > rsrecord::kDataWidth)
            orvo::raise(orvo::err::InvalidCall,
                        QStringLiteral("The command %1 holds %2 bytes; a command file keeps at most 100.")
                            .arg(command->CommandName())
                            .arg(length));
        // The byte order is fixed, so the file does not depend on the machine that writes it.
        qToLittleEndian<std::int32_t>(length, record.data() + rsrecord::kLengthOffset);
        const ByteArray data = command->RS232Data();
        for (std::int32_t i = 0; i < length; ++i)
            record[rsrecord::kDataOffset + i] = static_cast<char>(data[static_cast<std::size_t>(i)]);
        out += record;
    }
    return out;
}

bool CRSFileHandler::SaveComponent(const CRs232Component &component)
{
    return orvo::trapped(kModule, "OrvoTovrin.CRSFileHandler.SaveComponent", false, [&] {
        const QString path = component.FileName();
        if (path.isEmpty())
            orvo::raise(orvo::err::BadFileName, QStringLiteral("The component has no file name."));
        // Built before the file is opened, so a command that is too long leaves the existing file
        // as it was.
        const QByteArray records = ComponentRecords(component);
        // QSaveFile will not open over an existing file that is write-protected.
        if (QFileInfo::exists(path))
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            orvo::raise(orvo::err::PathFileAccess, QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString()));
        // The data goes to a temporary file that replaces the target only in commit(). After a
        // short write commit() is not called, and the old file remains.
        if (file.write(records) != records.size() || !file.commit())
            orvo::raise(orvo::err::PathFileAccess, QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString()));
        return true;
    });
}

// Returns the long path whether or not the file exists, or an empty text when no name can be made.
// Brand "Sample Brand" with component "Amplifier" gives "SAMPLE_BRAND_AMPLIFIER.RSI"; the short
// form looked for besides it is "SAMPLE_B_AMPLIFIE.RSI". A matching short file is renamed to the
// long name.
QString CRSFileHandler::m_GetBCIFileName(const QString &brand, const QString &component)
{
    QString longPath;
    StepTrap run("CRSFileHandler", "m_GetBCIFileName");
    run.step([&] {
        const QString varnet = m_Names->VarnetPath();
        const QString ext = m_Names->RSIFileExt();
        const QString brandPart = CRS232NamesAndUtils::CleanFileName(brand, false);
        const QString componentPart = CRS232NamesAndUtils::CleanFileName(component, false);
        // A name of nothing but characters a file name cannot take makes no
        // file at all, rather than one another name could reach.
        if (brandPart.isEmpty() || componentPart.isEmpty())
            orvo::raise(orvo::err::BadFileName,
                        QStringLiteral("The brand or component name leaves no file name: \"%1\", \"%2\"")
                            .arg(WithoutControls(brand), WithoutControls(component)));
        longPath = varnet + brandPart + QLatin1Char('_') + componentPart + ext;
        // An existing long file settles the matter; a short one beside it is not looked at.
        if (MFileUtilities::FileExists(longPath))
            return;
        const QString shortPath = varnet + CRS232NamesAndUtils::CleanFileName(brand, true) + QLatin1Char('_') +
                                  CRS232NamesAndUtils::CleanFileName(component, true) + ext;
        if (!MFileUtilities::FileExists(shortPath))
            return;
        // Different names can shorten to the same eight characters, as "Amplifier One" and
        // "Amplifier Two" do. The names stored in the file therefore decide whether it belongs to
        // this component.
        CRs232ComponentPtr old = ReadComponents(shortPath);
        if (old && QString::compare(old->BrandName(), brand, Qt::CaseInsensitive) == 0 &&
            QString::compare(old->ComponentName(), component, Qt::CaseInsensitive) == 0)
            MFileUtilities::RenameFile(shortPath, longPath);
    });
    return longPath;
}

// Builds a component from the standard commands listed for it. In the list a COMPONENT= line opens
// a section and the lines up to the next one are its commands: after "COMPONENT=TUNER", "POWER ON"
// and "COMPONENT=AMP", a request for Tuner takes only "POWER ON". The commands get names but no
// data.
CRs232ComponentPtr CRSFileHandler::m_CreateRCIFile(const QString &givenBrand, const QString &givenComponent,
                                                   const QString &path)
{
    // The names as the file will hold them: no control characters.
    const QString brand = WithoutControls(givenBrand);
    const QString component = WithoutControls(givenComponent);
    auto made = std::make_shared<CRs232Component>();
    StepTrap run(kModule, "OrvoTovrin.CRSFileHandler.m_CreateRCIFile");
    QStringList lines;
    // If the list cannot be read, lines stays empty and the component comes back without commands.
    run.step([&] { lines = ReadRs232TextList(m_Names->ComponentsPath()); });
    const QString identifier = m_Names->ComponentIdentifier();
    QString section;
    for (const QString &raw : std::as_const(lines)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype at = line.indexOf(identifier, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            section = line.mid(at + identifier.size());
        } else if (QString::compare(section, component, Qt::CaseInsensitive) == 0) {
            run.step([&] {
                auto command = std::make_shared<CRS232Command>();
                command->SetBrandName(brand);
                command->SetComponentName(component);
                command->SetCommandName(line);
                made->AddRS232Cmd(command, 0);
            });
        }
    }
    // Without standard commands the component still belongs to its file:
    // nothing is written now, and its first command creates the file.
    made->SetFileName(path);
    made->SetBrandName(brand);
    made->SetComponentName(component);
    if (made->Count() > 0) {
        // A failed save is raised within the step; the component is still returned and can be used
        // from memory.
        run.step([&] {
            if (!SaveComponent(*made))
                orvo::raise(orvo::err::PathFileAccess, QStringLiteral("%1 could not be written.").arg(path));
        });
    }
    return made;
}

// The result is null when no path could be made or when the existing file was refused.
CRs232ComponentPtr CRSFileHandler::CreateCompListFromRCI(const QString &brand, const QString &component)
{
    CRs232ComponentPtr result;
    StepTrap run(kModule, "OrvoTovrin.CRSFileHandler.CreateCompListFromRCI");
    run.step([&] {
        const QString path = m_GetBCIFileName(brand, component);
        if (path.isEmpty())
            return;
        // The existence check comes after the path is found, because finding it may just have
        // renamed a short file to that path.
        result = MFileUtilities::FileExists(path) ? ReadComponents(path) : m_CreateRCIFile(brand, component, path);
    });
    return result;
}

CRs232ComponentPtr CRSFileHandler::CreateRCIFromPal(const CRs232Component &palette)
{
    CRs232ComponentPtr result;
    StepTrap run(kModule, "OrvoTovrin.CRSFileHandler.CreateRCIFromPal");
    run.step([&] {
        const QString path = m_GetBCIFileName(palette.BrandName(), palette.ComponentName());
        if (path.isEmpty())
            return;
        // An existing file wins: its content is returned and the palette's commands are not
        // written over it.
        if (MFileUtilities::FileExists(path)) {
            result = ReadComponents(path);
            return;
        }
        result = palette.Clone();
        // SaveComponent takes its target from the component, so the path must be set first. It is
        // set on the clone, which leaves the palette's own file name alone.
        result->SetFileName(path);
        if (!SaveComponent(*result))
            orvo::raise(orvo::err::PathFileAccess, QStringLiteral("%1 could not be written.").arg(path));
    });
    return result;
}

} // namespace orvo::rs232
