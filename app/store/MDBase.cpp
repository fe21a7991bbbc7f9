/*
 * Creates, opens, compacts and closes the one project database of the process, whose handles,
 * path, model and version sit in a single shared State. Initialize must supply the engine first,
 * or the first step of a create or open ends with ObjectNotSet. CreateProject and OpenProject run
 * a chain of steps that each return 0 or an error number, and the chain stops at the first other
 * than 0. The project counts as open after the last step alone, so a failed chain can leave
 * handles behind, which the next create, open or close releases.
 */
#include "app/store/MDBase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <functional>
#include <filesystem>
#include <source_location>
#include <system_error>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MErrorHandler.h"
#include "app/foundation/MFileUtilities.h"
#include "app/store/EngineStatus.h"
#include "app/store/GeneralAccess.h"
#include "app/store/MProjectFile.h"
#include "app/store/SizeCountSetting.h"
#include "karstx/core/interface/IKarstObj.h"
#include "platform/ui/AppFolders.h"

namespace MDBase {

namespace {

using orvo::com::HRESULT;
using orvo::com::Variant;

constexpr std::int32_t kTableCount = 20;
// Files of version 1 or lower hold T1 to T14; m_GetProjectVersion chooses between the two counts.
constexpr std::int32_t kOldTableCount = 14;
constexpr std::int32_t kFileVersion = 2;
constexpr std::int32_t kCreateOptions = 0x1880; // CRDB_STAGGER | CRDB_MAX_128MB | CRDB_1000FILES
constexpr std::int32_t kOpenMode = 0x2401;      // OPEN_STAGGER | OPEN_HUGECACHE | OPEN_EXCLUSIVE
constexpr const char *kModule = "OrvoTovrin.MDbase";

struct State {
    bool open = false;
    // For both handles 0 means nothing is held; releaseLeftovers and closeDB go by that.
    std::int32_t hdb = 0;
    std::int32_t hinst = 0;
    QString dbName;
    // Set from outside and kept across closes, so it serves each project opened later.
    std::function<void(bool)> cleanUp;
    // A counted reference, taken in Initialize and given back in Terminate.
    karstx::IKarstObj *karst = nullptr;
    // Slot 0 is unused, so that table n sits at index n.
    std::array<std::int32_t, kTableCount + 1> tables{};
    std::int32_t model = 0;
    std::int32_t tableCount = 0;
    // A close leaves this and tableCount as they are; OpenProject resets both before it reads the
    // new file.
    std::int32_t fileVersion = 0;
};

State &S()
{
    static State s;
    return s;
}

QString procText(const char *name) { return QString::fromLatin1(kModule) + QLatin1Char('.') + QLatin1String(name); }

// Raises instead of returning null, so a step run under trapping ends with an error number. Code
// that frees things tests S().karst itself.
karstx::IKarstObj &engine()
{
    if (!S().karst)
        orvo::raise(orvo::err::ObjectNotSet);
    return *S().karst;
}

// The result is a temporary that lives to the end of the full expression: its c_str() lasts
// through the engine call it is passed to, but must not be kept.
karstx::BStr text(const QString &s) { return karstx::BStr(s.toStdU16String()); }

// A failed call becomes a run-time error numbered by its status and carrying
// the engine's text for the code inside it.
void check(HRESULT hr, std::source_location where = std::source_location::current())
{
    // The default argument is filled in at the call site, so the error carries the place of the
    // failed call and not this one.
    if (orvo::com::failed(hr))
        orvo::raise(hr, EngineStatus::ErrorText(S().karst, hr), where);
}

std::int32_t toInt32(const Variant &v)
{
    Variant n;
    HRESULT hr = orvo::com::changeType(n, v, orvo::com::VT_I4);
    // Tested ahead of the general failure, which would otherwise report a number too large for 32
    // bits as a type mismatch.
    if (hr == orvo::com::DISP_E_OVERFLOW)
        orvo::raise(orvo::err::Overflow);
    if (orvo::com::failed(hr))
        orvo::raise(orvo::err::TypeMismatch);
    return static_cast<std::int32_t>(n.intValue());
}

// A step that ends at its first failure and returns that error's number.
template <typename F>
std::int32_t trapping(const QString &module, const QString &procedure, F &&body)
{
    return orvo::trappedWith([&]() -> std::int32_t { return body(); },
                             [&](const orvo::TrappedError &e) -> std::int32_t {
                                 MErrorHandler::LogError(module, procedure, e.number, e.description, e.line);
                                 // An error numbered 0 would look like success to the chain of
                                 // steps, so it is returned as InternalError.
                                 return e.number != 0 ? e.number : orvo::err::InternalError;
                             });
}

template <typename F>
std::int32_t trapping(const char *name, F &&body)
{
    return trapping(QString::fromLatin1(kModule), procText(name), std::forward<F>(body));
}

// A step whose engine call is judged by the last error afterwards, not by
// its status: it returns the engine's code.
template <typename F>
std::int32_t plain(const char *name, F &&call, std::source_location where = std::source_location::current())
{
    return trapping(name, [&]() -> std::int32_t {
        call(engine());
        // Read straight after the call and before ErrorText, since asking for a text changes the
        // engine's last error.
        std::int32_t code = EngineStatus::LastError(S().karst);
        if (code != 0)
            MErrorHandler::LogError(QString::fromLatin1(kModule), procText(name), code,
                                    EngineStatus::ErrorText(S().karst, code), static_cast<std::int32_t>(where.line()));
        return code;
    });
}

// Frees a select on every way out of the scope that made it.
class SelectGuard {
public:
    // Stays 0 until the engine fills it in, and FreeSelect ignores 0, so a select that was never
    // made needs no special case.
    std::int32_t h = 0;
    ~SelectGuard() { FreeSelect(h); }
};

class DataSetGuard {
public:
    std::int32_t h = 0;
    ~DataSetGuard()
    {
        // Tests the pointer rather than calling engine(), because an error must not be raised out
        // of a destructor.
        if (h && S().karst)
            S().karst->FreeDS(h);
    }
};

QString applicationName()
{
    std::error_code ec;
    // The link names the running executable; Qt's path is used when it cannot be read. Both ways
    // drop the last extension only, so "tool.1.x" gives "tool.1".
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        return QString::fromStdString(exe.stem().string());
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString logFolder() { return orvo::platform::applicationFolder() + QStringLiteral("/Projects"); }

// The column text CreateTable takes for table n, empty for a number outside 1 to 20. Field numbers
// are not counted per table: F65 and F66 belong to T13, where the base row is written and read. A
// change here reaches new files only, as opening a project does not use these texts.
QString m_TblFields(std::int32_t n)
{
    return orvo::trapped("OrvoTovrinMDbase", "OrvoTovrinMDbase.m_TblFields", QString(), [n]() -> QString {
        switch (n) {
        case 1: return QStringLiteral("F1 dword, F2 dword, F3 smallint");
        case 2: return QStringLiteral("F7 dword, F6 dword, F8 smallint");
        case 3: return QStringLiteral("F4 dword, F5 char(21), F87 smallint");
        case 4: return QStringLiteral("F9 dword, F14 dword, F15 dword, F18 smallint");
        case 5: return QStringLiteral("F19 dword,F88 dword, F21 smallint");
        case 6: return QStringLiteral("F46 dword, F45 dword, F48 dword, F47 smallint");
        case 7:
            return QStringLiteral("F22 dword, F26 smallint, F27 smallint, F99 smallint, F98 smallint, F100 smallint, "
                                  "F28 smallint, F29 binary(26), F30 smallint");
        case 8:
            return QStringLiteral(
                "F31 dword, F35 long, F34 smallint, F32 binary(200), F96 smallint, F95 binary(200), F33 smallint");
        case 9: return QStringLiteral("F36 dword, F38 byte, F37 byte, F39 smallint, F40 smallint");
        case 10: return QStringLiteral("F41 dword, F42 char(255), F43 longvarbinary, F44 smallint");
        case 11: return QStringLiteral("F52 dword, F53 dword, F54 smallint");
        case 12: return QStringLiteral("F56 dword, F55 longvarbinary");
        case 13: return QStringLiteral("F65 dword, F66 dword,F67 dword,F68 dword,F69 dword,F70 dword");
        case 14: return QStringLiteral("F49 dword, F50 dword, F51 smallint");
        case 15: return QStringLiteral("F82 dword, F81 char(21)");
        case 16: return QStringLiteral("F83 dword, F84 dword, F85 smallint, F86 smallint");
        case 17:
            return QStringLiteral(
                "F89 dword, F93 dword, F91 char(21), F92 char(21), F90 char(41), F97 smallint, F94 smallint");
        case 18: return QStringLiteral("F71 smallint, F72 dword, F73 char(21)");
        case 19:
            return QStringLiteral(
                "F74 dword, F75 dword, F78 smallint, F79 smallint, F77 smallint, F76 byte, F80 smallint");
        case 20: return QStringLiteral("F101 dword, F102 dword");
        default: return {};
        }
    });
}

// Comes first in both chains, because CreateDb and OpenDb are given the instance handle it stores.
std::int32_t m_CreateDBInstance()
{
    return plain("m_CreateDBInstance", [](karstx::IKarstObj &k) { k.CreateInstance(&S().hinst); });
}

// Replaces whatever lies at the path by an empty file and makes the
// database inside it.
std::int32_t m_CreateDB()
{
    return trapping(QStringLiteral("MDBase"), QStringLiteral("m_CreateDB"), [&]() -> std::int32_t {
        const QString &path = S().dbName;
        QFileInfo info(path);
        // exists() follows a link, so one whose target is gone counts as absent; isSymLink()
        // catches that case.
        if (info.exists() || info.isSymLink()) {
            if (info.isDir())
                orvo::raise(orvo::err::PathFileAccess);
            // A file that is read-only or held open by someone is refused,
            // as it would be on Windows.
            if (!MFileUtilities::KillFile(path))
                orvo::raise(orvo::err::PathFileAccess);
        }
        // Tested before the file is made, so that a missing folder is told apart from a file that
        // cannot be written.
        if (!QFileInfo(info.absolutePath()).isDir())
            orvo::raise(orvo::err::PathNotFound);
        {
            // The inner block closes the new file before CreateDb is given its path.
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                orvo::raise(orvo::err::PathFileAccess);
        }
        // Both signs of failure count: a failed status raises here, and a last error left by a
        // successful call is returned. The database handle comes later, from m_OpenDB.
        check(engine().CreateDb(S().hinst, text(path).c_str(), u"2", u"karst2", kCreateOptions));
        return EngineStatus::LastError(S().karst);
    });
}

std::int32_t m_OpenDB()
{
    return plain("m_OpenDB", [](karstx::IKarstObj &k) {
        k.OpenDb(S().hinst, text(S().dbName).c_str(), kOpenMode, text(applicationName()).c_str(),
                 text(logFolder()).c_str(), u"", 0, &S().hdb);
    });
}

std::int32_t m_CreateTbl(std::int32_t n)
{
    return plain("m_CreateTbl", [n](karstx::IKarstObj &k) {
        // Cleared first, so that a call that fills in nothing leaves 0, which CompactDataBase
        // skips.
        S().tables[static_cast<std::size_t>(n)] = 0;
        k.CreateTable(S().hdb, text(TblName(n)).c_str(), text(m_TblFields(n)).c_str(), 0,
                      &S().tables[static_cast<std::size_t>(n)]);
    });
}

std::int32_t m_CreateTables()
{
    S().tableCount = kTableCount;
    for (std::int32_t n = 1; n <= kTableCount; ++n) {
        std::int32_t r = m_CreateTbl(n);
        // The first failure ends the work; tables made before it are not taken back here.
        if (r != 0)
            return r;
    }
    return 0;
}

// The number of rows of T13 and, when there is one, the value of a column of
// its first row; lastError is the engine's last error before the select is
// freed, as freeing it sets the last error anew.
std::int32_t readBaseRow(const QString &column, std::int32_t &count, std::int32_t &lastError)
{
    karstx::IKarstObj &k = engine();
    std::int32_t h = 0;
    // Looked up by name, because on opening this runs before m_GetTblHandles has filled the handle
    // array.
    check(k.GetTableHandle(S().hdb, text(TblName(13)).c_str(), &h));
    SelectGuard sel;
    check(k.SelectRows(h, text(column).c_str(), 0, 0, 0, -1, 0, &sel.h));
    std::int32_t columns = 0;
    count = 0;
    check(k.QuerySelectCount(sel.h, &count, &columns));
    std::int32_t value = 0;
    // An empty table is no error here: the value stays 0 and the caller decides by count.
    // m_SetProjectBase takes it as the sign to write the row, while the two readers raise
    // noBaseRow.
    if (count >= 1) {
        Variant v;
        check(k.GetSelectColumn(sel.h, 0, text(column).c_str(), &v));
        value = toInt32(v);
    }
    lastError = EngineStatus::LastError(S().karst);
    return value;
}

std::int32_t m_SetProjectBase(std::int32_t model)
{
    return trapping("m_SetProjectBase", [&]() -> std::int32_t {
        std::int32_t count = 0, selectError = 0;
        readBaseRow(FieldName(65), count, selectError);
        // A base row already there is kept as it is, so the table never gets a second one from
        // here.
        if (count > 0)
            return 0;
        karstx::IKarstObj &k = engine();
        DataSetGuard ds;
        check(k.CreateDS(S().tables[13], &ds.h));
        Variant vModel = Variant::i4(model);
        check(k.SetDSColumn(ds.h, text(FieldName(65)).c_str(), &vModel));
        Variant vVersion = Variant::i4(kFileVersion);
        check(k.SetDSColumn(ds.h, text(FieldName(66)).c_str(), &vVersion));
        // Set by hand, since creating a project does not go through m_GetProjectVersion.
        S().fileVersion = kFileVersion;
        // The columns set above reach the table with this call; the guard then frees the data set
        // whether or not it succeeded.
        check(k.InsertRow(ds.h));
        return EngineStatus::LastError(S().karst);
    });
}

// A project file without its base row cannot say what it is.
[[noreturn]] void noBaseRow(std::source_location where = std::source_location::current())
{
    // A plain code within the engine's range, so ErrorText passes it on unchanged and gets the
    // engine's own message for it.
    constexpr std::int32_t kInvalidFile = 1279;
    orvo::raise(kInvalidFile, EngineStatus::ErrorText(S().karst, kInvalidFile), where);
}

std::int32_t m_GetProjectBase()
{
    return trapping("m_GetProjectBase", [&]() -> std::int32_t {
        std::int32_t count = 0, lastError = 0;
        std::int32_t model = readBaseRow(FieldName(65), count, lastError);
        if (count < 1)
            noBaseRow();
        // Stored even when lastError is not 0, but that result stops OpenProject before the
        // project counts as open.
        S().model = model;
        return lastError;
    });
}

std::int32_t m_GetProjectVersion()
{
    return trapping("m_GetProjectVersion", [&]() -> std::int32_t {
        std::int32_t count = 0, lastError = 0;
        std::int32_t version = readBaseRow(FieldName(66), count, lastError);
        if (count < 1)
            noBaseRow();
        S().fileVersion = version;
        // Must be settled before m_GetTblHandles, which asks for this many tables: version 1 gives
        // 14, so T15 to T20 are not looked up in a file that old.
        S().tableCount = version > 1 ? kTableCount : kOldTableCount;
        return lastError;
    });
}

std::int32_t m_GetTblHandles()
{
    return trapping("m_GetTblHandles", [&]() -> std::int32_t {
        karstx::IKarstObj &k = engine();
        // One missing table fails the whole open. Slots above tableCount keep 0.
        for (std::int32_t n = 1; n <= S().tableCount; ++n)
            check(k.GetTableHandle(S().hdb, text(TblName(n)).c_str(), &S().tables[static_cast<std::size_t>(n)]));
        return 0;
    });
}

// A create or open that failed part-way and was never closed leaves its
// instance behind; so does a caller that forgot to close.
void releaseLeftovers()
{
    // For a half-made project the open flag is false, so CloseDB skips the compacting and just
    // gives the handles back.
    if (S().open || S().hdb != 0 || S().hinst != 0)
        CloseDB();
}

} // namespace

std::int32_t CreateProject(const QString &path, std::int32_t model)
{
    // Must come before anything is overwritten: the steps below store new handles over hinst and
    // hdb, and the old ones could then no longer be closed.
    releaseLeftovers();
    S().dbName = path;
    S().open = false;
    std::int32_t r = m_CreateDBInstance();
    if (r == 0)
        r = m_CreateDB();
    if (r == 0)
        r = m_OpenDB();
    if (r == 0)
        r = m_CreateTables();
    if (r == 0)
        r = m_SetProjectBase(model);
    // The handles gained so far stay in the state for a later CloseDB or the next create or open.
    if (r != 0)
        return r;
    S().model = model;
    S().open = true;
    return 0;
}

std::int32_t OpenProject(const QString &path)
{
    releaseLeftovers();
    S().dbName = path;
    S().open = false;
    // Nothing of the project opened before may pass for this one's.
    S().model = 0;
    S().fileVersion = 0;
    S().tableCount = 0;
    std::int32_t r = m_CreateDBInstance();
    if (r == 0)
        r = m_OpenDB();
    if (r == 0)
        r = m_GetProjectBase();
    // Needs the base row to exist, and sets the table count that the next step uses.
    if (r == 0)
        r = m_GetProjectVersion();
    if (r == 0)
        r = m_GetTblHandles();
    if (r != 0)
        return r;
    S().open = true;
    return 0;
}

namespace {
// Ends the project in two separately trapped parts, so that an error while compacting or in the
// general object does not keep the database from being closed. Returns 0 or the engine code of a
// failed CloseDb.
std::int32_t closeDB(bool compact)
{
    std::int32_t failed = 0;
    orvo::trapped(kModule, "OrvoTovrin.MDbase.CloseDB", [compact] {
        if (S().open) {
            // Runs while the open flag and the table handles still stand, as the clean-up and the
            // packing depend on them.
            if (compact)
                CompactDataBase(true);
            if (IGeneral *gen = MProjectFile::GenObj())
                gen->CloseDB();
        }
    });
    orvo::trapped(kModule, "OrvoTovrin.MDbase.CloseDB", [&failed] {
        if (S().karst) {
            // Any status but 0 counts as a failure. It is only noted, so the instance is still
            // shut down after it; the database goes first because it was opened within that
            // instance.
            if (S().hdb != 0)
                if (const std::int32_t hr = static_cast<std::int32_t>(S().karst->CloseDb(S().hdb)); hr != 0)
                    failed = EngineStatus::EngineCode(hr);
            if (S().hinst != 0)
                S().karst->ShutdownInstance(S().hinst);
        }
    });
    // Reset whatever happened above, so that no handle is used or closed twice. The path is
    // cleared this late so that the hook set in Initialize can still give it for errors logged
    // during the close.
    S().open = false;
    S().hdb = 0;
    S().hinst = 0;
    S().dbName.clear();
    S().model = 0;
    S().tables.fill(0);
    return failed;
}
} // namespace

// Compacts first, with the clean-up told to delete commands.
std::int32_t CloseDB() { return closeDB(true); }

// Skips the clean-up and the packing, but still tells the general object and closes the handles.
std::int32_t ReleaseDB() { return closeDB(false); }

void CompactDataBase(bool deleteCommands)
{
    // Size counting stays off while the tables are being changed and is switched on again at the
    // end.
    SizeCountSetting::Set(false);
    // Trapped apart from the packing, so that a clean-up that fails does not stop the tables from
    // being packed.
    orvo::trapped(kModule, "OrvoTovrin.MDbase.CompactDataBase", [&] {
        if (S().open && S().cleanUp)
            S().cleanUp(deleteCommands);
    });
    orvo::trapped(kModule, "OrvoTovrin.MDbase.CompactDataBase", [&] {
        for (std::int32_t n = 1; n <= S().tableCount && n <= kTableCount; ++n) {
            std::int32_t h = S().tables[static_cast<std::size_t>(n)];
            if (h != 0 && S().karst)
                S().karst->PackTable(h, 0);
            // Pending events run between tables, and their handlers may call into this module. The
            // count and the handle are therefore read from the state on each turn; if the project
            // was closed meanwhile, the handles are 0 and are skipped.
            if (QCoreApplication::instance())
                QCoreApplication::processEvents();
        }
    });
    SizeCountSetting::Set(true);
}

bool IsFileOpen() { return S().open; }
QString DBName() { return S().dbName; }
std::int32_t BaseUnitModel() { return S().model; }
std::int32_t FileVersion() { return S().fileVersion; }
bool CalculateProjectSize() { return SizeCountSetting::On(); }
void SetCalculateProjectSize(bool on) { SizeCountSetting::Set(on); }
void SetCleanUp(std::function<void(bool)> cleanUp) { S().cleanUp = std::move(cleanUp); }

// Builds the name without a range check: 13 gives "T13".
QString TblName(std::int32_t n) { return QStringLiteral("T") + QString::number(n); }
QString FieldName(std::int32_t n) { return QStringLiteral("F") + QString::number(n); }

std::int32_t TblHandles(std::int32_t n)
{
    // A number outside 1 to 20 is logged. A valid number whose table has no handle, such as 15 in
    // a version 1 file, gives 0 without a log entry.
    if (n < 1 || n > kTableCount) {
        MErrorHandler::LogError(QString::fromLatin1(kModule), procText("TblHandles"), orvo::err::SubscriptOutOfRange,
                                orvo::errorDescription(orvo::err::SubscriptOutOfRange),
                                static_cast<std::int32_t>(std::source_location::current().line()));
        return 0;
    }
    return S().tables[static_cast<std::size_t>(n)];
}

// Returns the number of rows deleted. A failure also gives 0, so the caller cannot tell it from no
// match except by the log. The expression handle is not freed here.
std::int32_t DeleteRows(std::int32_t tableNumber, std::int32_t hexp)
{
    if (tableNumber < 1 || tableNumber > kTableCount)
        return 0;
    return orvo::trappedWith(
        [&]() -> std::int32_t {
            std::int32_t count = 0;
            HRESULT hr = engine().DeleteRows(S().tables[static_cast<std::size_t>(tableNumber)], hexp, &count);
            if (orvo::com::failed(hr)) {
                // Logged under the engine's own code, so that the failure is
                // one of the positive numbers this procedure reports.
                std::int32_t code = EngineStatus::EngineCode(hr);
                MErrorHandler::LogError(QStringLiteral("MDBase"), QStringLiteral("DeleteRows"), code,
                                        EngineStatus::ErrorText(S().karst, code),
                                        static_cast<std::int32_t>(std::source_location::current().line()));
                return 0;
            }
            return count;
        },
        [](const orvo::TrappedError &e) -> std::int32_t {
            // Errors with a negative number are dropped without a log entry; the result is 0
            // either way.
            if (e.number > 0)
                MErrorHandler::LogError(QStringLiteral("MDBase"), QStringLiteral("DeleteRows"), e.number,
                                        e.description, e.line);
            return 0;
        });
}

std::int32_t FreeExpression(std::int32_t h)
{
    if (h != 0 && S().karst) {
        karstx::KarstHandleTypes kind{};
        // The engine is asked for the kind first, so that a handle of another kind, or one it does
        // not know, is left alone.
        if (orvo::com::succeeded(S().karst->QueryHandleType(h, &kind)) && kind == karstx::HT_HEXP)
            S().karst->FreeExpression(h);
    }
    return 0;
}

std::int32_t FreeSelect(std::int32_t h)
{
    if (h != 0 && S().karst) {
        karstx::KarstHandleTypes kind{};
        // The same test as for expressions, here for a select; SelectGuard depends on it accepting
        // 0 without harm.
        if (orvo::com::succeeded(S().karst->QueryHandleType(h, &kind)) && kind == karstx::HT_HSELECT)
            S().karst->FreeSelect(h);
    }
    return 0;
}

std::int32_t FreeUpdateBlock(std::int32_t h)
{
    // No test of the kind here, unlike the two above: the caller must pass an update block or 0.
    if (h != 0 && S().karst)
        S().karst->FreeUpdateBlk(h);
    return 0;
}

void Initialize()
{
    orvo::trapped(kModule, "OrvoTovrin.MDbase.Initialize", [] {
        karstx::IKarstObj *k = MProjectFile::Karst();
        // The new reference is taken before the old one is released. If both are the same object,
        // its count goes from 1 to 2 and back to 1; the other order could destroy it in between.
        if (k)
            k->AddRef();
        if (S().karst)
            S().karst->Release();
        // May be null, in which case later steps raise ObjectNotSet.
        S().karst = k;
        MErrorHandler::SetDBNameHook([] { return S().dbName; });
    });
}

// Does not close the project. CloseDB has to come before it, because without the engine pointer
// closeDB clears the handles but cannot give them back.
void Terminate()
{
    if (S().karst)
        S().karst->Release();
    S().karst = nullptr;
}

} // namespace MDBase
