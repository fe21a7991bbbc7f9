/*
 * Turns Pronto data into the program's own IR codes, either one pasted code or a whole CCF file.
 * ConvertCCF checks the file, reads it into an image and passes it to convertDevices, which
 * follows the device list, settles the overwrite question for each target path, collects the
 * commands and has writeDeviceFile store those that pass the format check. A CcfMalformed that
 * convertDevices does not handle itself ends the walk with a message in ConvertCCF.
 * cnvDiscreteCode is a separate path that works in memory and writes no file.
 */
#include "app/ir/ccf/modCCF.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/modGeneral.h"
#include "app/foundation/modVarnet.h"
#include "app/ir/ccf/CcfDevices.h"
#include "app/ir/ccf/ProntoConverter.h"
#include "app/ir/ccf/frmDialog.h"
#include "app/ir/palettes/IrRecords.h"
#include "app/ir/palettes/modVarnetLists.h"
#include "app/shell/ShellValues.h"
#include "platform/ui/Cp1252.h"
#include "platform/ui/DialogSeam.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

namespace modCCF {

namespace {
const QString kModule = QStringLiteral("modCCF");

// Message code 41 with the procedure named after the error's text.
auto reportAs(const char *procedure)
{
    // The returned handler keeps only the pointer to the name, so callers must pass text that
    // outlives it, such as the literals used below.
    return [procedure](const orvo::TrappedError &e) {
        modGeneral::ShowUserMessage(41, e.description + QStringLiteral(" (In %1)").arg(QLatin1String(procedure)),
                                    kModule, QLatin1String(procedure), e.description, e.number, e.line);
    };
}
} // namespace

QString InvalidProntoText() { return QStringLiteral("Invalid Pronto Code!"); }
QString ConverterTitle() { return QStringLiteral("Converter"); }
QString WrongFileText() { return QStringLiteral("File either does not exist, or is of the wrong type!"); }
QString InvalidCcfText() { return QStringLiteral("Invalid CCF File"); }
QString NoIrText() { return QStringLiteral("CCF File Contains No IR Information"); }

namespace {

// These numbers must match what frmDialog returns, which is the button's index plus one. None is
// the closed window and also stands for "nothing decided yet".
enum Answer { None = 0, Yes = 1, YesToAll = 2, No = 3, NoToAll = 4, Cancel = 5 };

// The hourglass for the walk; the default pointer back on every way out.
class BusyPointer {
public:
    BusyPointer() { set(); }
    ~BusyPointer() { release(); }
    void set()
    {
        // Qt stacks override cursors, so each one set needs exactly one restore. The flag keeps
        // the pair balanced: a repeated set or release does nothing, and the destructor may follow
        // an earlier release.
        if (!m_on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        m_on = true;
    }
    void release()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
        m_on = false;
    }

private:
    bool m_on = false;
};

QString cp1252(const std::string &bytes) { return orvo::platform::fromCp1252(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()))); }

void tell(const QString &text) { orvo::ui::MsgBox(text, orvo::ui::MsgButtons::OkOnly, orvo::ui::MsgIcon::None, ConverterTitle()); }

// The device's commands as the records of its file; entries whose code
// does not check are left out. No record: no file.
void writeDeviceFile(const QString &path, const std::vector<CcfCommand> &commands)
{
    std::vector<modVarnet::PaletteRecord> records;
    for (const CcfCommand &c : commands) {
        const ByteArray code(c.code.begin(), c.code.end());
        // The check also supplies the length stored with the record; 0 means the code is not valid
        // and the command is dropped.
        const std::uint8_t length = modVarnet::VerifyPenhalloFormat(code);
        if (length == 0)
            continue;
        modVarnet::PaletteRecord r;
        // A CCF command brings no brand here, so the field is filled with blanks to its full
        // width.
        r.Brand = QString(modVarnet::kNameWidth, QLatin1Char(' '));
        // Names from the CCF become list lines and file names later.
        r.Component = modVarnet::CleanName(cp1252(c.component)).leftJustified(modVarnet::kNameWidth, QLatin1Char(' '), true);
        // The last argument also cuts longer names, so the field is exactly kNameWidth characters
        // whether the name was short or long.
        r.Name = modVarnet::CleanName(cp1252(c.name)).leftJustified(modVarnet::kNameWidth, QLatin1Char(' '), true);
        r.Length = length;
        r.Code = code;
        records.push_back(std::move(r));
    }
    if (records.empty()) {
        // With nothing to store, a file already at this path is removed rather than left with old
        // content.
        QFile::remove(path);
        return;
    }
    // The count goes into the first record and can be set only now, since skipped commands must
    // not be counted: five commands with two bad codes give 3.
    records.front().Count = static_cast<std::int16_t>(records.size());
    modVarnet::WritePaletteFile(path, records);
}

// Walks the devices; false on Cancel or a malformed device.
bool convertDevices(CcfImage &image, const QString &folder, BusyPointer &busy)
{
    CcfDevices devices(image);
    UniqueStems used;
    int answer = None;
    // A device value of 0 ends the list. The step to the next device is at the bottom of the body,
    // so skipping a device must still pass through there.
    for (std::int64_t device = devices.FirstDevice(); device != 0;) {
        // One folder for the call: its stems alone tell the paths apart.
        const QString path =
            folder + QLatin1Char('/') + cp1252(used.Take(devices.DeviceStem(device))) + QStringLiteral(".cnv");

        bool convert = true;
        if (QFileInfo::exists(path)) {
            // Repeats the question until there is a real answer: closing the window gives None and
            // asks again. A remembered "to all" answer skips the question and leaves the loop on
            // the first pass.
            for (;;) {
                if (answer == None) {
                    // The normal pointer is needed while the user chooses; the hourglass returns
                    // once the dialog is gone.
                    busy.release();
                    answer = frmDialog::OverwriteDialog(path);
                    busy.set();
                    QCoreApplication::processEvents();
                    if (answer == None)
                        continue;
                }
                if (answer == Cancel)
                    return false;
                convert = answer == Yes || answer == YesToAll;
                // Single answers apply to this file only. After Yes (1) the next existing file
                // asks again, while after YesToAll (2) the value stays and later files are
                // replaced without a question.
                if (answer == Yes || answer == No)
                    answer = None;
                break;
            }
            // When the old file cannot be deleted, this device is skipped and the walk goes on
            // with the next one.
            if (convert && !QFile::remove(path))
                convert = false;
        }
        if (convert) {
            std::vector<CcfCommand> commands;
            devices.HardButtonCommands(device, commands);
            // A damaged panel list ends this device's collection only; what
            // was collected is kept.
            try {
                devices.PanelCommands(device, commands);
            } catch (const CcfMalformed &) {
            }
            orvo::trapped("modCCF", "ConvertDevices", [&] { writeDeviceFile(path, commands); });
        }
        // A CcfMalformed from this call is not caught here, unlike one from the panel list:
        // without a next device the walk cannot go on, so it ends in ConvertCCF.
        device = devices.NextDevice(device);
    }
    return true;
}

} // namespace

bool ConvertCCF(const QString &path)
{
    return orvo::trappedWith(
        [&]() -> bool {
            const QFileInfo file(path);
            // isFile is false for a missing path and for a folder. The ending is compared without
            // regard to case, so "TV.CCF" passes.
            if (!file.isFile() || !path.endsWith(QLatin1String(".ccf"), Qt::CaseInsensitive)) {
                tell(WrongFileText());
                return false;
            }
            // No CCF is larger than a remote control's memory.
            if (file.size() == 0 || file.size() > kMaxCcfBytes) {
                tell(InvalidCcfText());
                return false;
            }
            const QByteArray bytes = modVarnet::ReadWholeFile(path, kMaxCcfBytes);
            CcfImage image(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            const QString folder = ShellValues::CcfPath + QLatin1Char('/') + modVarnet::g_CcfFolderName;
            // mkpath also succeeds when the folder is already there, so a repeated import goes on
            // and meets its earlier files in the overwrite question.
            if (!QDir().mkpath(folder))
                orvo::raise(orvo::err::PathNotFound);
            // A file too short to name its first device is not a CCF file.
            std::int32_t first = 0;
            try {
                // Reads the four bytes at offsets 52 to 55, so a file needs at least 56 bytes to
                // get past this point.
                first = image.ReadBigEndian(52, 4);
            } catch (const CcfMalformed &) {
                tell(InvalidCcfText());
                return false;
            }
            if (first == 0) {
                tell(NoIrText());
                return false;
            }
            // Declared outside the try block so that the handler can still release it before its
            // message; on the other ways out the destructor does so.
            BusyPointer busy;
            try {
                return convertDevices(image, folder, busy);
            } catch (const CcfMalformed &) {
                // The files of the devices before stay; the user learns why
                // the import stops here.
                busy.release();
                tell(InvalidCcfText());
                return false;
            }
        },
        [](const orvo::TrappedError &e) -> bool {
            reportAs("ConvertCCF")(e);
            return false;
        });
}

QString cnvDiscreteCode(const QString &code)
{
    return orvo::trappedWith(
        [&]() -> QString {
            // Checked before any conversion, because the code is made of byte pairs and an odd
            // count leaves half a pair at the end.
            if (code.size() % 2 != 0) {
                orvo::ui::MsgBox(InvalidProntoText(), orvo::ui::MsgButtons::OkOnly);
                return {};
            }
            const QByteArray bytes = orvo::platform::toCp1252(code);
            ProntoConverter converter(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            // The header is written only after the action list has converted; a failure here
            // returns an empty text without a message from this function.
            if (!converter.ConvertActionList())
                return {};
            converter.WriteCodeHeader();
            const auto &area = converter.Code();
            // The size is passed along with the pointer because the area is binary: a zero byte in
            // it must not be taken for the end of the text.
            return orvo::platform::fromCp1252(
                QByteArrayView(reinterpret_cast<const char *>(area.data()), static_cast<qsizetype>(area.size())));
        },
        [](const orvo::TrappedError &e) -> QString {
            reportAs("cnvDiscreteCode")(e);
            return {};
        });
}

} // namespace modCCF
