// The application-wide IR library: loaded with the other application-wide
// objects and again whenever its file has become newer.
#include <QDate>
#include <QDateTime>
#include <QFileInfo>

#include "app/foundation/ErrorTrap.h"
#include "app/ir/library/UEILibrary.h"
#include "app/shell/ShellValues.h"
#include "platform/ui/AppFolders.h"

namespace orvo::ir {

namespace MUEIObjectHandles {

namespace {
// The loaded list and the time of the file it came from. A time of 0 makes a file of any
// present-day date count as newer.
struct Handles {
    std::shared_ptr<CUEIComponentList> list;
    float fileTime = 0;
};
Handles &handles()
{
    static Handles h;
    return h;
}
} // namespace

QString UEIXMLFilename()
{
    const QString folder = ShellValues::PalettesPath.isEmpty()
                               ? orvo::platform::applicationFolder() + QStringLiteral("/Pallets")
                               : ShellValues::PalettesPath;
    return folder + QStringLiteral("/IRLibrary.xml");
}

float FileTimeValue(const QString &path, bool &found)
{
    const QFileInfo info(path);
    found = info.exists();
    if (!found)
        return 0;
    const QDateTime t = info.lastModified();
    // Whole days plus the fraction of the day: 1 January 1900 at 06:00 gives 2.25.
    const double days = static_cast<double>(QDate(1899, 12, 30).daysTo(t.date())) +
                        static_cast<double>(t.time().msecsSinceStartOfDay()) / 86400000.0;
    // Compared in single precision: a step of 1/256 day for dates of our time.
    return static_cast<float>(days);
}

void InitObjects()
{
    orvo::trapped("MUEIObjectHandles", "InitObjects", [&] {
        const QString path = UEIXMLFilename();
        {
            CUEIXmlData loader(path);
            handles().list = loader.ComponentList();
        }
        bool found = false;
        // The time is recorded even when loading gave no list, so a file that does not parse is
        // not read again on each request, only once it becomes newer.
        handles().fileTime = FileTimeValue(path, found);
    });
}

std::shared_ptr<CUEIComponentList> UEIComponentList()
{
    return orvo::trapped("MUEIObjectHandles", "UEIComponentList", std::shared_ptr<CUEIComponentList>(), [&] {
        bool found = false;
        const float now = FileTimeValue(UEIXMLFilename(), found);
        // A file that has vanished or carries an older time leaves the loaded list in use.
        if (found && handles().fileTime < now) {
            // Drops only this reference; callers still holding the old list keep it alive.
            handles().list.reset();
            InitObjects();
        }
        return handles().list;
    });
}

// fileTime stays, so UEIComponentList gives none until InitObjects runs again or the file becomes
// newer.
void FreeObjects() { handles().list.reset(); }

} // namespace MUEIObjectHandles

} // namespace orvo::ir
