/*
 * Runs the Open and Save dialogs through the ui seam and keeps their state in a record of NUL
 * separated texts. The setters here store a plain copy of each value for the getters and a NUL
 * terminated one in the record; run turns the record into a request, shows it and writes the
 * answer back. Only an accepted answer that fits the buffer changes the stored name. After a
 * multiple selection that name holds a folder and several names, which ParseMultiFileName takes
 * apart.
 */
#include "app/foundation/CFileDlg.h"

#include "platform/ui/DialogSeam.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr QChar kNul = QChar(0);

QString cutAtNul(const QString &s)
{
    const qsizetype n = s.indexOf(kNul);
    return n < 0 ? s : s.left(n);
}

// A text already as long as size or longer comes back whole, not cut, so run checks the length
// before it pads.
QString padded(const QString &s, qsizetype size)
{
    return s.size() >= size ? s : s + QString(size - s.size(), kNul);
}

// The record's filter (NUL separated) in the seam's form ("|").
QString seamFilter(const QString &recordFilter)
{
    QStringList parts = recordFilter.split(kNul);
    // The closing NULs would give empty parts: "Icons|*.ico" is stored as Icons, NUL, *.ico and
    // two NULs, splits into four parts and comes back as "Icons|*.ico".
    while (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts.join(QLatin1Char('|'));
}

QString extensionOf(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

} // namespace

QString CFileDlg::FileName() const { return cutAtNul(m_fileName); }

void CFileDlg::SetFileName(const QString &name)
{
    m_fileName = name;
    m_record.file = name + QString(std::max<qsizetype>(0, 1024 - name.size()), QLatin1Char(' ')) + kNul + kNul;
}

void CFileDlg::SetFilter(const QString &filter)
{
    m_filter = filter;
    QString f = filter;
    f.replace(QLatin1Char('|'), kNul).replace(QLatin1Char(':'), kNul);
    m_record.filter = f + kNul + kNul;
}

void CFileDlg::SetDefaultExt(const QString &ext)
{
    m_defaultExt = ext;
    m_record.defExt = ext + kNul + kNul;
}

void CFileDlg::SetInitDir(const QString &folder)
{
    m_initDir = folder;
    m_record.initialDir = folder + kNul + kNul;
}

bool CFileDlg::ShowOpen() noexcept { return run(false); }
bool CFileDlg::ShowSave() noexcept { return run(true); }

bool CFileDlg::run(bool save) noexcept
{
    try {
        m_record.flags = m_flags;
        // A Save takes one file even with the flag set.
        const bool multi = !save && (m_flags & kAllowMultiSelect);
        if (multi)
            m_record.flags |= kExplorer;
        const qsizetype size = multi ? 8192 : 1024;
        const QString name = cutAtNul(m_fileName);
        // One place must stay free for the closing NUL: with 1024 places a name of 1023 characters
        // passes and one of 1024 fails before any dialog shows.
        if (name.size() >= size)
            return false;
        m_record.file = padded(name, size);
        m_record.maxFile = static_cast<std::int32_t>(size);
        m_record.fileTitle = padded(m_fileTitle, size);
        m_record.maxFileTitle = static_cast<std::int32_t>(size);

        orvo::ui::FileDialogRequest r;
        r.mode = save ? orvo::ui::FileDialogMode::Save : orvo::ui::FileDialogMode::Open;
        r.title = cutAtNul(m_record.title);
        r.initialFolder = cutAtNul(m_record.initialDir);
        r.fileName = name;
        r.filter = seamFilter(m_record.filter);
        r.filterIndex = m_record.filterIndex;
        r.multiSelect = multi;
        r.overwritePrompt = (m_record.flags & kOverwritePrompt) != 0;
        r.fileMustExist = (m_record.flags & kFileMustExist) != 0;
        r.defaultSuffix = cutAtNul(m_record.defExt);
        if (r.defaultSuffix.startsWith(QLatin1Char('.')))
            r.defaultSuffix.remove(0, 1);
        r.parent = m_record.owner;

        const orvo::ui::FileDialogResult res = orvo::ui::ShowFileDialog(r);
        if (!res.accepted || res.paths.isEmpty())
            return false;

        QStringList paths;
        for (const QString &p : res.paths) {
            QString path = cutAtNul(p);
            // A typed name without extension gets the default one.
            if (!r.defaultSuffix.isEmpty() && extensionOf(path).isEmpty()) {
                // Under kFileMustExist an Open adds the suffix only if that file exists: "logo"
                // with suffix "ico" becomes "logo.ico" when that is on disk and otherwise stays
                // "logo".
                const QString with = path + QLatin1Char('.') + r.defaultSuffix;
                if (save || !r.fileMustExist || QFileInfo::exists(with))
                    path = with;
            }
            if (path.isEmpty())
                return false;
            paths << path;
        }

        QString buffer;
        if (paths.size() == 1) {
            buffer = paths.first();
        } else {
            // The folder, then each name, NUL separated; the names of the
            // other folders, were there any, relative to the first.
            const QString folder = QFileInfo(paths.first()).absolutePath();
            const QDir dir(folder);
            // Files /a/x and /b/y give /a, x and ../b/y, each followed by a NUL.
            buffer = folder;
            for (const QString &p : paths)
                buffer += kNul + dir.relativeFilePath(p);
            // This NUL and at least one of padding form the pair at which ParseMultiFileName
            // stops.
            buffer += kNul;
        }
        // A selection the buffer cannot hold fails, as on Windows.
        if (buffer.size() + 1 > size)
            return false;
        m_record.file = padded(buffer, size);
        if (res.filterIndex >= 1)
            m_record.filterIndex = res.filterIndex;
        m_fileName = multi ? m_record.file : cutAtNul(m_record.file);
        return true;
    } catch (...) {
        return false;
    }
}

// After a multiple selection count is read as well as written: names go in from files[count] on
// and older elements beyond are dropped, so a caller wanting a fresh list passes 0. With count 2
// and three names it ends at 5. A single file ignores the old count.
void CFileDlg::ParseMultiFileName(QString &folder, std::vector<QString> &files, std::int32_t &count) const noexcept
{
    try {
        if (count < 0)
            count = 0;
        const QString pair(2, kNul);
        const qsizetype end = m_fileName.indexOf(pair);
        const QString part = end < 0 ? m_fileName : m_fileName.left(end);
        if (part.contains(kNul)) {
            const QStringList pieces = part.split(kNul);
            // No slash is added to the folder here, unlike for a single file.
            folder = pieces.first();
            for (qsizetype i = 1; i < pieces.size(); ++i) {
                files.resize(static_cast<std::size_t>(count) + 1);
                files[static_cast<std::size_t>(count)] = pieces[i];
                ++count;
            }
            return;
        }
        count = 1;
        files.resize(1);
        const QString name = cutAtNul(m_fileName);
        const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0) {
            folder = name.left(slash + 1);
            files[0] = name.mid(slash + 1);
        } else {
            folder.clear();
            files[0] = name;
        }
    } catch (...) {
    }
}
