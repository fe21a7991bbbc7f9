#include "app/rs232/CRSFileHandler.h"

#include "app/foundation/MFileUtilities.h"
#include "app/rs232/CRS232NamesAndUtils.h"
#include "app/rs232/Rs232Steps.h"
#include "platform/ui/Cp1252.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

namespace orvo::rs232 {

namespace {
constexpr const char *kModule = "OrvoTovrin.CRSFileHandler";

QString textField(const QByteArray &record, int offset)
{
    return orvo::platform::fromCp1252(QByteArrayView(record).sliced(offset, rsrecord::kTextWidth));
}

void putText(QByteArray &record, int offset, const QString &text)
{
    QByteArray bytes = orvo::platform::toCp1252(text.left(rsrecord::kTextWidth)).left(rsrecord::kTextWidth);
    bytes = bytes.leftJustified(rsrecord::kTextWidth, ' ');
    record.replace(offset, rsrecord::kTextWidth, bytes);
}

} // namespace

QStringList ReadRs232TextList(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        orvo::raise(orvo::err::FileNotFound, QStringLiteral("File not found: %1").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        orvo::raise(orvo::err::PathFileAccess, QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString()));
    const QString text = orvo::platform::fromCp1252(file.readAll());
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

CRSFileHandler::CRSFileHandler(const CRS232NamesAndUtils *names) : m_Names(names) {}

QString CRSFileHandler::FixCmdName(const QString &name) const { return FixRs232Name(name); }

bool CRSFileHandler::DeleteFile(const QString &path)
{
    StepTrap run(kModule, "OrvoTovrin.CRSFileHandler.DeleteFile");
    run.step([&] {
        QFileInfo info(path);
        if (!info.exists() || info.isDir())
            return;
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
        QFile file(path);
        if (!file.remove())
            orvo::raise(orvo::err::PathFileAccess, QStringLiteral("%1 cannot be deleted: %2").arg(path, file.errorString()));
    });
    return true;
}

CRs232ComponentPtr CRSFileHandler::ReadComponents(const QString &path)
{
    auto component = std::make_shared<CRs232Component>();
    StepTrap run(kModule, "OrvoTovrin.CRSFileHandler.ReadComponents");
    QByteArray bytes;
    run.step([&] {
        QFile file(path);
        if (!file.exists())
            orvo::raise(orvo::err::FileNotFound, QStringLiteral("File not found: %1").arg(path));
        if (!file.open(QIODevice::ReadOnly))
            orvo::raise(orvo::err::PathFileAccess, QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString()));
        bytes = file.readAll();
    });
    const qsizetype records = bytes.size() / rsrecord::kSize;
    CRS232CommandPtr last;
    QStringList damaged;
    for (qsizetype r = 0; r < records; ++r) {
        run.step([&] {
            const QByteArray record = bytes.mid(r * rsrecord::kSize, rsrecord::kSize);
            auto command = std::make_shared<CRS232Command>();
            const std::int32_t length = qFromLittleEndian<std::int32_t>(record.constData() + rsrecord::kLengthOffset);
            if (length > 0 && length <= rsrecord::kDataWidth) {
                const auto *data = reinterpret_cast<const std::uint8_t *>(record.constData() + rsrecord::kDataOffset);
                command->AssignData(ByteArray(data, data + rsrecord::kDataWidth), length);
            } else if (length != 0) {
                damaged << QString::number(r + 1);
            }
            command->SetCommandName(textField(record, rsrecord::kCommandOffset));
            command->SetBrandName(textField(record, rsrecord::kBrandOffset));
            command->SetComponentName(textField(record, rsrecord::kComponentOffset));
            component->AddRS232Cmd(command, 0);
            last = command;
        });
    }
    run.step([&] {
        component->SetComponentName(last ? last->ComponentName() : QString());
        component->SetBrandName(last ? last->BrandName() : QString());
        component->SetFileName(path);
    });
    run.step([&] {
        if (!damaged.isEmpty())
            orvo::raise(orvo::err::InvalidCall,
                        QStringLiteral("%1: the data length of record(s) %2 is not 0 to 100; those commands were read "
                                       "without data.")
                            .arg(path, damaged.join(QStringLiteral(", "))));
        if (bytes.size() % rsrecord::kSize != 0)
            orvo::raise(orvo::err::InvalidCall, QStringLiteral("%1 is damaged: its last %2 bytes are not a whole "
                                                               "178-byte record and were skipped.")
                                                    .arg(path)
                                                    .arg(bytes.size() % rsrecord::kSize));
    });
    return component;
}

QByteArray CRSFileHandler::ComponentRecords(const CRs232Component &component)
{
    QByteArray out;
    for (const CRS232CommandPtr &command : component) {
        QByteArray record(rsrecord::kSize, '\0');
        putText(record, rsrecord::kComponentOffset, component.ComponentName());
        putText(record, rsrecord::kBrandOffset, component.BrandName());
        putText(record, rsrecord::kCommandOffset, command->CommandName());
        const std::int32_t length = command->CmdLen();
        if (length > rsrecord::kDataWidth)
            orvo::raise(orvo::err::InvalidCall,
                        QStringLiteral("The command %1 holds %2 bytes; a command file keeps at most 100.")
                            .arg(command->CommandName())
                            .arg(length));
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
        const QByteArray records = ComponentRecords(component);
        if (QFileInfo::exists(path))
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            orvo::raise(orvo::err::PathFileAccess, QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString()));
        if (file.write(records) != records.size() || !file.commit())
            orvo::raise(orvo::err::PathFileAccess, QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString()));
        return true;
    });
}

QString CRSFileHandler::m_GetBCIFileName(const QString &brand, const QString &component)
{
    QString longPath;
    StepTrap run("CRSFileHandler", "m_GetBCIFileName");
    run.step([&] {
        const QString varnet = m_Names->VarnetPath();
        const QString ext = m_Names->RSIFileExt();
        longPath = varnet + CRS232NamesAndUtils::CleanFileName(brand, false) + QLatin1Char('_') +
                   CRS232NamesAndUtils::CleanFileName(component, false) + ext;
        if (MFileUtilities::FileExists(longPath))
            return;
        const QString shortPath = varnet + CRS232NamesAndUtils::CleanFileName(brand, true) + QLatin1Char('_') +
                                  CRS232NamesAndUtils::CleanFileName(component, true) + ext;
        if (!MFileUtilities::FileExists(shortPath))
            return;
        CRs232ComponentPtr old = ReadComponents(shortPath);
        if (QString::compare(old->BrandName(), brand, Qt::CaseInsensitive) == 0 &&
            QString::compare(old->ComponentName(), component, Qt::CaseInsensitive) == 0)
            MFileUtilities::RenameFile(shortPath, longPath);
    });
    return longPath;
}

CRs232ComponentPtr CRSFileHandler::m_CreateRCIFile(const QString &brand, const QString &component, const QString &path)
{
    auto made = std::make_shared<CRs232Component>();
    StepTrap run(kModule, "OrvoTovrin.CRSFileHandler.m_CreateRCIFile");
    QStringList lines;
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
    if (made->Count() > 0) {
        made->SetFileName(path);
        made->SetBrandName(brand);
        made->SetComponentName(component);
        run.step([&] {
            if (!SaveComponent(*made))
                orvo::raise(orvo::err::PathFileAccess, QStringLiteral("%1 could not be written.").arg(path));
        });
    }
    return made;
}

CRs232ComponentPtr CRSFileHandler::CreateCompListFromRCI(const QString &brand, const QString &component)
{
    CRs232ComponentPtr result;
    StepTrap run(kModule, "OrvoTovrin.CRSFileHandler.CreateCompListFromRCI");
    run.step([&] {
        const QString path = m_GetBCIFileName(brand, component);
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
        if (MFileUtilities::FileExists(path)) {
            result = ReadComponents(path);
            return;
        }
        result = palette.Clone();
        result->SetFileName(path);
        if (!SaveComponent(*result))
            orvo::raise(orvo::err::PathFileAccess, QStringLiteral("%1 could not be written.").arg(path));
    });
    return result;
}

} // namespace orvo::rs232
