/*
 * Keeps the brand and component lists as text files and hands their contents to whatever list
 * window is installed, and turns a file the user picks into a folder name or an unpacked folder
 * for a CCF import. The two readers fill a ListShowing and pass it to the installed callback.
 * Additions first read the list to find duplicates; a brand then rewrites the whole file sorted,
 * while a component is appended. The brand, component and folder chosen here are left in globals,
 * beside the selected path in modGeneral. Most entry points run inside an error trap that reports
 * a raised error as a message, but the plain file helpers let it pass to their caller.
 */
#include "app/ir/palettes/modVarnetLists.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/modGeneral.h"
#include "app/foundation/modGeneralHelpers.h"
#include "app/ir/ccf/modCCF.h"
#include "app/ir/palettes/IrRecords.h"
#include "app/shell/CZipControl.h"
#include "app/shell/ShellValues.h"
#include "app/store/windows/StatusWindowSupport.h"
#include "platform/ui/Cp1252.h"
#include "platform/ui/DialogSeam.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QSaveFile>

#include <algorithm>

namespace modVarnet {

namespace {
const char *const kModule = "modVarnet";
constexpr std::int32_t kInvalidPicture = 481;
// Far above any list a user builds; a larger file is not a list.
constexpr qint64 kMaxListBytes = 16LL * 1024 * 1024;
// A CCF zip: its entries one by one and together, and how many it holds.
constexpr CZipArchive::Limits kCcfZipLimits{modCCF::kMaxCcfBytes, 2 * modCCF::kMaxCcfBytes, 1000};

// Holds the one callback shared by SetListWindow and show. As a function-local static it is built
// at first use, so it can be set at any point of program start.
std::function<void(const ListShowing &)> &listWindow()
{
    static std::function<void(const ListShowing &)> show;
    return show;
}

void show(const ListShowing &list)
{
    // Calling an empty std::function throws, so with no window installed the list is dropped here.
    if (listWindow())
        listWindow()(list);
}

// The unexpected-error report of the list helpers: message 41, logged.
auto unexpected(const char *procedure, bool withName)
{
    // The handler keeps only the pointer to the procedure name, so callers must pass a string
    // literal or other text that outlives it. With withName the message text reads like
    // "ReadBrands - " plus the description; the description handed over separately stays bare.
    return [procedure, withName](const orvo::TrappedError &e) {
        const QString text = withName ? QString::fromLatin1(procedure) + QStringLiteral(" - ") + e.description
                                      : e.description;
        modGeneral::ShowUserMessage(41, text, QString::fromLatin1(kModule), QString::fromLatin1(procedure),
                                    e.description, e.number, e.line);
    };
}

// The reserved characters of a typed brand name.
bool hasReservedCharacter(const QString &name)
{
    // The dot is not in this set because AddBrand refuses it by itself, with its own message.
    static const QString kReserved = QStringLiteral("*=+[]\\|;:\",/<>?");
    for (QChar c : name)
        if (kReserved.contains(c))
            return true;
    return false;
}

// Gives the brands in the form AddBrand compares and writes: trimmed, capitals, cut to 20
// characters, blank lines dropped. Since new names are cut the same way, two names that differ
// only after the 20th character count as the same brand.
QStringList brandLines(const QString &path)
{
    QStringList names;
    for (const QString &line : ReadListLines(path)) {
        const QString name = modGeneral::TrimUpper(line).left(20);
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

void writeLines(const QString &path, const QStringList &lines)
{
    QByteArray all;
    for (const QString &line : lines)
        all += orvo::platform::toCp1252(line) + "\r\n";
    // Checked before the folder is made or anything is written, so a refused path changes nothing
    // on disk.
    RequireRegularFile(path);
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and replaces the list only in commit. The tests run in
    // this order, so a failed open or a short write never reaches commit and the old list stays
    // whole.
    if (!f.open(QIODevice::WriteOnly) || f.write(all) != all.size() || !f.commit())
        orvo::raise(orvo::err::PathFileAccess, f.errorString() + QStringLiteral(": ") + path);
}

// The folder of the Ccf folder that a chosen file's name gives: a plain
// name of one level (none for "..", from "...zip").
QString ccfFolderOf(const QString &name)
{
    const QString clean = CleanName(name).trimmed();
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String("..") ||
        clean.contains(QLatin1Char('/')) || clean.contains(QLatin1Char('\\')))
        return {};
    // Both paths are cleaned the same way before the prefix test. The added slash matters: without
    // it a sibling such as "Ccf2" would pass as lying inside "Ccf".
    const QString base = QDir::cleanPath(ShellValues::CcfPath);
    const QString target = QDir::cleanPath(base + QLatin1Char('/') + clean);
    return target.startsWith(base + QLatin1Char('/')) ? clean : QString();
}

void noCcfFolder(const QString &chosen)
{
    modGeneral::ShowUserMessage(42, chosen + QStringLiteral(" cannot be imported under this name: it gives no folder "
                                                            "inside the Ccf folder. Rename the file and try again."));
}

bool hasExtension(const QString &name, const char *ext)
{
    return name.endsWith(QLatin1String(ext), Qt::CaseInsensitive);
}
} // namespace

void SetListWindow(std::function<void(const ListShowing &)> show) { listWindow() = std::move(show); }

QString ListFilePath(const char *name) { return ShellValues::VarnetPath + QLatin1Char('/') + QLatin1String(name); }

QStringList ReadListLines(const QString &path)
{
    // The size limit applies to the raw bytes, before they are decoded and split, so an oversized
    // file is refused before any text is built from it.
    return SplitListLines(orvo::platform::fromCp1252(ReadWholeFile(path, kMaxListBytes)));
}

bool AddComponentLine(const char *list, const QString &component)
{
    const QString path = ListFilePath(list);
    // Must come before the append: this read is what keeps a component from being listed twice,
    // and it also raises for a path that is no regular file.
    if (IsComponentListed(ReadListLines(path), component))
        return false;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // The leading CR ends a last line that has no line end of its own. "COMPONENT=TV" followed by
    // this text reads back as two lines because a lone CR counts as a line end; after a properly
    // ended line it only adds an empty one, which names no component.
    const QByteArray add = "\rCOMPONENT=" + orvo::platform::toCp1252(modGeneral::TrimUpper(component)) + "\r\n";
    // QFile buffers its writes, so a full disk might show only at the flush. Testing it here turns
    // that into an error instead of a false success.
    if (!f.open(QIODevice::Append) || f.write(add) != add.size() || !f.flush())
        orvo::raise(orvo::err::PathFileAccess, f.errorString() + QStringLiteral(": ") + path);
    return true;
}

void ReadBrands()
{
    orvo::trappedWith(
        [] {
            const QString path = ListFilePath(kBrandList);
            // AddBrand's later rewrite would fail on a read-only list, because QSaveFile does not
            // open over a file that cannot be written.
            modGeneral::ClearFileAttr(path, modGeneral::attr::ReadOnly);
            ListShowing list;
            list.caption = QStringLiteral("BRANDS");
            list.listTag = list.windowTag = QString::fromLatin1(kBrandList);
            list.atClientCorner = true;
            // Lines are shown at full length here; the cut to 20 characters happens only when
            // AddBrand rewrites the list.
            for (const QString &line : ReadListLines(path)) {
                const QString name = modGeneral::TrimUpper(line);
                if (!name.isEmpty())
                    list.items << name;
            }
            show(list);
        },
        unexpected("ReadBrands", true));
}

void ReadComponents(const QString &brand)
{
    orvo::trappedWith(
        [&] {
            // Set before the list is read, so the brand stays current even when reading raises.
            g_Brand = brand;
            // The comparison is exact, so "TOLVANE" reads the own list while "Tolvane" gets the
            // common one. The list tag set below is that of the common list in both cases, so the
            // window cannot tell from it which file was read.
            const char *file = brand == QLatin1String(kOwnBrand) ? kOwnComponentList : kComponentList;
            ListShowing list;
            list.caption = brand + QStringLiteral(": COMPONENT?");
            list.listTag = QString::fromLatin1(kComponentList);
            list.items = ComponentNames(ReadListLines(ListFilePath(file)));
            show(list);
        },
        unexpected("ReadComponents", true));
}

QStringList Array1DSort(const QStringList &values)
{
    return orvo::trappedWith(
        [&] {
            // Plain character-code order (capitals before small letters),
            // equal values in their order: what moving each value past the
            // greater ones before it gives, without its quadratic cost.
            QStringList out = values;
            std::stable_sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
                // Compares UTF-16 code units without regard to locale: "b", "B", "a" come out as
                // "B", "a", "b".
                return QString::compare(a, b, Qt::CaseSensitive) < 0;
            });
            return out;
        },
        [h = unexpected("Array1DSort", true)](const orvo::TrappedError &e) {
            h(e);
            return QStringList();
        });
}

// Has two ways in. With an empty argument it loops, asking again after a name it refuses, until a
// brand is added or the answer is empty. With a given name the loop body runs once, and CleanName
// takes the place of the checks for dots and reserved characters.
bool AddBrand(const QString &brand)
{
    return orvo::trappedWith(
        [&] {
            const bool asking = brand.isEmpty();
            QString answer;
            for (;;) {
                QString name;
                if (asking) {
                    orvo::ui::InputBoxRequest ask;
                    ask.prompt = QStringLiteral("Enter a brand name to add.");
                    ask.title = QStringLiteral("New Brand");
                    ask.defaultText = answer;
                    // A cancelled box becomes an empty text and so ends the loop below. Otherwise
                    // the answer is kept as the default of the next box, so the user can correct a
                    // refused name instead of typing it again.
                    answer = orvo::ui::InputBox(ask).value_or(QString());
                    name = modGeneral::TrimUpper(answer).left(20);
                    if (name.isEmpty())
                        return false;
                    if (name.contains(QLatin1Char('.'))) {
                        modGeneral::ShowUserMessage(12);
                        continue;
                    }
                    if (hasReservedCharacter(name)) {
                        modGeneral::ShowUserMessage(25);
                        continue;
                    }
                } else {
                    name = modGeneral::TrimUpper(CleanName(brand)).left(20);
                    if (name.isEmpty())
                        return false;
                }
                const QString path = ListFilePath(kBrandList);
                QStringList lines = brandLines(path);
                if (lines.contains(name)) {
                    modGeneral::ShowUserMessage(21);
                    if (asking) {
                        // Offers the normalised name next time, which is the form that clashed
                        // with the list.
                        answer = name;
                        continue;
                    }
                    return false;
                }
                // The new name goes at the end and the sort places it. The whole file is
                // rewritten, so older lines are normalised at the same time.
                lines << name;
                writeLines(path, Array1DSort(lines));
                orvo::ui::MsgBox(name + QStringLiteral(" added to brand list."));
                return true;
            }
        },
        [h = unexpected("AddBrand", false)](const orvo::TrappedError &e) {
            // The reporting handler returns nothing, while the trap needs a result of the
            // function's own type, hence this wrapper.
            h(e);
            return false;
        });
}

void SetPaletteComponent(const QString &component) { g_Component = component; }

// The mode picks the dialog's texts, then the extension of the chosen file decides the path taken:
// a zip is unpacked, a CCF file only has its target folder name recorded, and for mode 4 the
// selection itself is the result. Any other mode returns false before a dialog opens.
bool OpenCCF(std::uint8_t mode, const QString &folder)
{
    return orvo::trappedWith(
        [&] {
            QString title, description, pattern, ext;
            switch (mode) {
            case 5:
                title = QStringLiteral("Import CCF (Zip or CCF)");
                description = QStringLiteral("CCF Files (*.ccf;*.zip)");
                pattern = QStringLiteral("*.ccf;*.zip");
                break;
            case 3:
                title = QStringLiteral("Import CCF");
                description = QStringLiteral("CCF Files (*.ccf)");
                pattern = QStringLiteral("*.ccf");
                ext = QStringLiteral("ccf");
                break;
            case 4:
                title = QStringLiteral("Select CNV");
                description = QStringLiteral("CNV Files (*.cnv)");
                pattern = QStringLiteral("*.cnv");
                ext = QStringLiteral("cnv");
                break;
            default:
                return false;
            }
            QString initial = ShellValues::CcfPath;
            if (!folder.isEmpty()) {
                // For mode 4 the folder is used as a path by itself; for the CCF modes it is a
                // name below the Ccf folder. If it is no existing folder, the dialog starts in the
                // Ccf folder.
                const QString candidate = mode == 4 ? folder : ShellValues::CcfPath + QLatin1Char('/') + folder;
                if (QFileInfo(candidate).isDir())
                    initial = candidate;
            }
            // Description and pattern are each closed by a NUL character, the layout of a Windows
            // file dialog filter.
            const QString filter = description + QChar(0) + pattern + QChar(0);
            if (!modGeneral::OpenFile(ext, filter, title, initial))
                return false;
            const QString chosen = modGeneral::SelectedFileTitle;
            if (mode == 5 && !hasExtension(chosen, ".ccf") && !hasExtension(chosen, ".zip")) {
                modGeneral::ShowUserMessage(34);
                return false;
            }
            if (hasExtension(chosen, ".zip")) {
                const QString name = ccfFolderOf(modGeneral::RemoveExtension(chosen));
                if (name.isEmpty()) {
                    noCcfFolder(chosen);
                    return false;
                }
                const QString target = ShellValues::CcfPath + QLatin1Char('/') + name;
                // Copied now because SelectedFilePath is set to the target folder once the
                // unpacking has succeeded.
                const QString archive = modGeneral::SelectedFilePath;
                CZipControl zip;
                zip.SetLimits(kCcfZipLimits);
                QString error;
                ShellValues::ListingCount = 0;
                // Listed and expanded in one open of the archive.
                bool listed = false;
                const auto hasCcf = [&](const QStringList &names) {
                    // Set as soon as the names arrive, whatever the answer, so that afterwards an
                    // archive that could not be listed can be told from one without CCF files.
                    listed = true;
                    for (const QString &n : names)
                        if (hasExtension(n, ".ccf"))
                            ++ShellValues::ListingCount;
                    // Returning false turns the archive down before anything is expanded.
                    if (ShellValues::ListingCount == 0)
                        return false;
                    orvo::store::SetScreenPointer(Qt::WaitCursor);
                    return true;
                };
                // Only the CCF files and their notes; an existing file is
                // replaced only when the user says so.
                QObject::connect(&zip, &CZipControl::UnzipPreprocessingFile, &zip,
                                 [](const QString &file, bool exists, bool &excluded) {
                                     // Excluded is the starting answer, so the early return below
                                     // skips every entry that is neither a CCF nor a text file.
                                     excluded = true;
                                     if (!hasExtension(file, ".ccf") && !hasExtension(file, ".txt"))
                                         return;
                                     // The question is asked only for an existing file, and
                                     // anything but Yes keeps that file. The direct connection is
                                     // needed because the answer goes back through a reference
                                     // that must be filled before the signal returns.
                                     excluded = exists && orvo::ui::MsgBox(
                                                              file.toUpper() +
                                                                  QStringLiteral(" already exists.  Do you want to overwrite?"),
                                                              orvo::ui::MsgButtons::YesNo, orvo::ui::MsgIcon::None,
                                                              QStringLiteral("File Already Exists")) !=
                                                              orvo::ui::MsgResult::Yes;
                                 },
                                 Qt::DirectConnection);
                const bool unzipped = zip.ListAndUnzip(archive, target, hasCcf, error);
                // Undoes the wait pointer set in the listing callback, before any of the messages
                // below can appear.
                orvo::store::SetScreenPointer(Qt::ArrowCursor);
                // An archive that cannot even be listed is an unexpected error.
                if (!listed)
                    orvo::raise(orvo::err::PathFileAccess, error);
                if (unzipped && ShellValues::ListingCount == 0) {
                    orvo::ui::MsgBox(chosen.toUpper() + QStringLiteral(" does not contain any 'CCF' files!"));
                    return false;
                }
                if (!unzipped) {
                    orvo::ui::MsgBox(error, orvo::ui::MsgButtons::OkOnly, orvo::ui::MsgIcon::None,
                                     QStringLiteral("CONVERTER FILE EXPANSION"));
                    return false;
                }
                g_CcfFolderName = name;
                // From here on the selected path means the unpacked folder; for a single CCF file
                // it remains the file.
                modGeneral::SelectedFilePath = target;
                return true;
            }
            if (hasExtension(chosen, ".ccf")) {
                const QString name = ccfFolderOf(modGeneral::RemoveExtension(chosen));
                if (name.isEmpty()) {
                    noCcfFolder(chosen);
                    return false;
                }
                // With folder "A" and file "x.ccf" this gives "A/x". Nothing is created here; only
                // the name is recorded.
                g_CcfFolderName = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
                return true;
            }
            // Reached for a name that is neither zip nor CCF: valid for a converted file in mode
            // 4, a silent refusal in mode 3.
            return mode == 4;
        },
        [h = unexpected("OpenCCF", false)](const orvo::TrappedError &e) {
            h(e);
            return false;
        });
}

namespace {
// Loads into a pixmap of the caller's and never touches a control, so both SafeLoadPicture
// overloads change theirs only after success.
bool loadPicture(const QString &path, QPixmap &picture)
{
    return orvo::trappedWith(
        [&] {
            // QPixmap's load reports just true or false, so the missing file is tested first to
            // give it a message of its own.
            if (!QFileInfo(path).isFile())
                orvo::raise(orvo::err::FileNotFound, QStringLiteral("File not found: ") + path);
            if (!picture.load(path))
                orvo::raise(kInvalidPicture, QStringLiteral("Invalid picture: ") + path);
            return true;
        },
        [](const orvo::TrappedError &e) {
            modGeneral::ShowUserMessage(42, e.description, QString::fromLatin1(kModule),
                                        QStringLiteral("SafeLoadPicture"), e.description, e.number, e.line);
            return false;
        });
}
} // namespace

bool SafeLoadPicture(QLabel *control, const QString &path)
{
    QPixmap picture;
    // A null control fails quietly and before the load, so no message about the picture appears
    // for it.
    if (!control || !loadPicture(path, picture))
        return false;
    control->setPixmap(picture);
    return true;
}

bool SafeLoadPicture(QAbstractButton *control, const QString &path)
{
    QPixmap picture;
    if (!control || !loadPicture(path, picture))
        return false;
    control->setIcon(QIcon(picture));
    return true;
}

} // namespace modVarnet
