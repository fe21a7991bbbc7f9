#include "app/foundation/modVarnet.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MErrorHandler.h"
#include "platform/ui/AppFolders.h"

#include <QFile>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>

#include <memory>
#include <optional>

namespace modVarnet {

namespace {
QString g_file;
std::int32_t g_listHeight = 2050;

// Far above the few hundred values the program keeps; a larger file is not
// its settings.
constexpr qint64 kMaxSettingsBytes = 1 << 20;

QString settingsPath()
{
    if (!g_file.isEmpty())
        return g_file;
    // Where QSettings keeps a user's INI file of this organisation and name.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Tolvane Corporation/Tovrin Pelvan Orvo450.ini");
}

// A settings file that is not a regular file (a FIFO would stop the reading
// for good, a device never ends) or is far too large is neither read nor
// written: the program starts with the defaults, the save at the end says
// that it could not write, and the error log tells why, once per file.
bool refused()
{
    const QString path = settingsPath();
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    const bool regular = S_ISREG(st.st_mode);
    if (regular && st.st_size <= kMaxSettingsBytes)
        return false;
    static QSet<QString> told;
    if (!told.contains(path)) {
        told.insert(path);
        MErrorHandler::LogError(QStringLiteral("modVarnet"), QStringLiteral("SettingsFile"), 0,
                                (regular ? QStringLiteral("The settings file %1 is too large (%2 bytes)")
                                               .arg(path)
                                               .arg(st.st_size)
                                         : QStringLiteral("The settings file %1 is not a regular file").arg(path)) +
                                    QStringLiteral("; the program starts with the default settings and does not "
                                                   "save them"),
                                0);
    }
    return true;
}

// Settings of nothing: never read, never written.
QSettings::Format nothingFormat()
{
    static const QSettings::Format format = QSettings::registerFormat(
        QStringLiteral("refused"), [](QIODevice &, QSettings::SettingsMap &) { return false; },
        [](QIODevice &, const QSettings::SettingsMap &) { return false; });
    return format;
}

std::unique_ptr<QSettings> openFile()
{
    if (refused())
        return std::make_unique<QSettings>(orvo::platform::privateTempFolder() + QStringLiteral("/no-settings.refused"),
                                           nothingFormat());
    if (!g_file.isEmpty())
        return std::make_unique<QSettings>(g_file, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Tolvane Corporation"),
                                       QStringLiteral("Tovrin Pelvan Orvo450"));
}

// The file a batch holds open, how many batches are open, and whether the
// file can be written (asked once a batch).
std::unique_ptr<QSettings> g_batch;
int g_batchDepth = 0;
std::optional<bool> g_batchWritable;

bool batchWritable()
{
    if (!g_batchWritable)
        g_batchWritable = g_batch->format() != nothingFormat() && g_batch->isWritable();
    return *g_batchWritable;
}

// The batch's settings while one is open, else the file opened afresh.
std::shared_ptr<QSettings> open()
{
    if (g_batch)
        return std::shared_ptr<QSettings>(g_batch.get(), [](QSettings *) {});
    return std::shared_ptr<QSettings>(openFile());
}

QString keyOf(const QString &name) { return name.isEmpty() ? QString::fromLatin1(kDefaultValueName) : name; }

// The stored spelling of a value name, or empty when there is none.
QString find(QSettings &s, const QString &name)
{
    const QString key = keyOf(name);
    if (s.contains(key))
        return key;
    const QStringList keys = s.childKeys();
    for (const QString &k : keys)
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return k;
    return {};
}

bool write(const QString &name, const QVariant &value)
{
    auto s = open();
    if (s->status() != QSettings::NoError || s->format() == nothingFormat())
        return false;
    // One value per name whatever its case: drop other spellings first.
    for (QString k = find(*s, name); !k.isEmpty(); k = find(*s, name))
        s->remove(k);
    s->setValue(keyOf(name), value);
    // A batch writes the file once, at its end.
    if (g_batch)
        return batchWritable();
    s->sync();
    return s->status() == QSettings::NoError;
}
} // namespace

SettingsBatch::SettingsBatch()
{
    if (g_batchDepth++ == 0) {
        g_batch = openFile();
        g_batchWritable.reset();
    }
}

SettingsBatch::~SettingsBatch()
{
    if (!m_done)
        Commit();
}

bool SettingsBatch::Commit()
{
    if (m_done)
        return m_ok;
    m_done = true;
    if (--g_batchDepth > 0)
        return m_ok = true;
    std::unique_ptr<QSettings> s = std::move(g_batch);
    if (!s)
        return m_ok = false;
    s->sync();
    return m_ok = s->status() == QSettings::NoError;
}


void SetSettingsFile(const QString &path) { g_file = path; }

QString SettingsFile() { return open()->fileName(); }

bool SaveRegLong(const QString &name, std::int32_t value)
{
    return orvo::trapped("modVarnet", "SaveRegLong", false, [&] { return write(name, QVariant(value)); });
}

bool SaveRegString(const QString &name, const QString &value)
{
    return orvo::trapped("modVarnet", "SaveRegString", false, [&] { return write(name, QVariant(value)); });
}

bool GetRegLong(const QString &name, std::int32_t &value)
{
    return orvo::trapped("modVarnet", "GetRegLong", false, [&] {
        auto s = open();
        const QString k = find(*s, name);
        if (k.isEmpty())
            return false;
        bool ok = false;
        const qlonglong v = s->value(k).toString().trimmed().toLongLong(&ok);
        // A value of more than 4 bytes does not fit.
        if (!ok || v < INT32_MIN || v > UINT32_MAX)
            return false;
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        return true;
    });
}

bool GetRegString(const QString &name, QString &value)
{
    return orvo::trapped("modVarnet", "GetRegString", false, [&] {
        auto s = open();
        const QString k = find(*s, name);
        if (k.isEmpty())
            return false;
        const QVariant v = s->value(k);
        if (!v.canConvert<QString>())
            return false;
        value = v.toString();
        return true;
    });
}

bool DeleteRegValue(const QString &name)
{
    return orvo::trapped("modVarnet", "DeleteRegValue", false, [&] {
        auto s = open();
        if (s->format() == nothingFormat())
            return false;
        bool found = false;
        for (QString k = find(*s, name); !k.isEmpty(); k = find(*s, name)) {
            s->remove(k);
            found = true;
        }
        if (!found)
            return false;
        if (g_batch)
            return batchWritable();
        s->sync();
        return s->status() == QSettings::NoError;
    });
}

std::int32_t ListHeight() { return g_listHeight; }

void SetListHeight(std::int32_t twips) { g_listHeight = twips < 2050 ? 2050 : twips; }

std::uint8_t GetNextToggleState()
{
    static std::uint8_t state = 0;
    state = state == 1 ? 2 : 1;
    return state;
}

} // namespace modVarnet
