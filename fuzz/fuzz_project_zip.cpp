// A project image comes back from the base unit, where anything may have
// changed it: any bytes must list and unpack without a crash, and an image
// is only unpacked when it holds exactly one project file whose name is a
// bare ".pjd" name; what is written is that one file in its folder, whole
// and within the cap, or nothing at all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/store/CProjectZip.h"
#include "app/store/CZipArchive.h"

namespace {

// The harness's cap: the program's is far larger, but a bomb must not
// make every run write hundreds of megabytes.
constexpr std::int64_t kCap = 1 << 20;

const QString &workFolder()
{
    static const QString path = [] {
        std::string tmpl = QDir::tempPath().toStdString() + "/fuzz-project-zip-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            std::abort();
        static const std::string *made = new std::string(tmpl);
        std::atexit([] { std::filesystem::remove_all(*made); });
        return QString::fromStdString(tmpl);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QDir out(workFolder() + QStringLiteral("/out"));
    out.removeRecursively();
    if (!QDir().mkpath(out.path()))
        std::abort();
    const QString image = workFolder() + QStringLiteral("/image.zip");
    {
        QFile f(image);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    QStringList names;
    QString error;
    if (!CZipArchive::ListEntries(image, names, error) || names.size() != 1)
        return 0;
    const QString bare = CProjectZip::BareProjectName(names.first());
    if (bare.isEmpty())
        return 0;
    if (bare.contains(QLatin1Char('/')) || bare == QLatin1String("..") ||
        !bare.endsWith(QLatin1String(".pjd"), Qt::CaseInsensitive))
        std::abort();
    const QString target = out.filePath(bare);
    const bool written = CZipArchive::ExtractEntry(image, 0, target, kCap, error);
    const QStringList left = out.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (written) {
        // Just the project file, within the cap.
        if (left != QStringList{bare} || QFileInfo(target).size() > kCap)
            std::abort();
    } else if (!left.isEmpty()) {
        std::abort(); // a failed unpack leaves nothing behind
    }
    return 0;
}
