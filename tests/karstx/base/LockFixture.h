/*
 * Gives lock tests a ready table record whose driver calls end in local functions. Fixture fills
 * in zeroed records, points the driver slot at the fake procedures and registers both records. The
 * fakes count their calls, and opens take their results from openScript. Script and counters are
 * shared by the process and reset by the constructor, so a test has to script its answers after
 * building its Fixture and use one Fixture at a time.
 */
#pragma once
// A database and a driver table bound to a scripted in-process driver, so
// the lock paths run without a container.
#include "karstx/core/base/DriverSlot.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "records/KarstRecords.h"
#include "karstx/core/interface/KarstTypes.h"

#include <cstring>
#include <deque>
#include <memory>
#include <string>

namespace lockfixture {

// Answers of the scripted driver's opens, first to last; empty means 0.
inline std::deque<std::int32_t> &openScript()
{
    static std::deque<std::int32_t> s;
    return s;
}
inline int &openCalls()
{
    static int n = 0;
    return n;
}
inline int &closeCalls()
{
    static int n = 0;
    return n;
}

// Each call uses up one scripted answer. With the script {7, 0}, the first open returns 7 and
// leaves the table untouched, and the second succeeds and marks it open.
extern "C" inline std::int32_t fakeOpen(karstx::TableHandle *t, std::int32_t access, std::int32_t share)
{
    ++openCalls();
    std::int32_t rc = 0;
    if (!openScript().empty()) {
        rc = openScript().front();
        openScript().pop_front();
    }
    if (rc == 0) {
        t->driverTable = reinterpret_cast<karst2nt::OpenTable *>(t); // any non-null mark
        t->accessLetter = static_cast<char16_t>(access);
        t->shareLetter = static_cast<char16_t>(share);
    }
    return rc;
}
extern "C" inline std::int32_t fakeClose(karstx::TableHandle *t)
{
    ++closeCalls();
    // Puts back the same closed state that the Fixture constructor sets up: no driver table and
    // the letters U and W.
    t->driverTable = nullptr;
    t->accessLetter = u'U';
    t->shareLetter = u'W';
    return 0;
}
extern "C" inline std::int32_t fakeCloseOldest(karstx::DatabaseHandle *) { return 0; }

struct Fixture {
    karstx::DriverSlot slot{};
    std::unique_ptr<karstx::DatabaseHandle> db = std::make_unique<karstx::DatabaseHandle>();
    std::unique_ptr<karstx::TableHandle> table = std::make_unique<karstx::TableHandle>();
    std::int32_t hdb = 0;
    std::int32_t htable = 0;

    explicit Fixture(const std::u16string &tableFile = u"")
    {
        using namespace karstx;
        // Must come before the field assignments below, which it would otherwise wipe out. Fields
        // not set there stay zero.
        std::memset(db.get(), 0, sizeof(DatabaseHandle));
        std::memset(table.get(), 0, sizeof(TableHandle));
        slot.module = &slot;
        slot.procedures[DRV_OPEN_DB_TABLE] = reinterpret_cast<void *>(&fakeOpen);
        slot.procedures[DRV_CLOSE_DB_TABLE] = reinterpret_cast<void *>(&fakeClose);
        slot.procedures[DRV_CLOSE_OLDEST_FILE] = reinterpret_cast<void *>(&fakeCloseOldest);
        db->signature = kDatabaseSignature;
        db->driver = &slot;
        db->retryCount = 3;
        db->retrySleep = 1; // a short pause keeps the tests quick
        db->securityFlags = 0x1FFFF;
        CreateDbSemaphore(db.get());
        table->signature = kTableSignature;
        table->database = db.get();
        table->kind = TABLE_KIND_DRIVER;
        table->accessLetter = u'U';
        table->shareLetter = u'W';
        std::u16string name = u"T1";
        // Copies the terminator as well: "T1" takes (2 + 1) * 2 = 6 bytes.
        std::memcpy(table->name, name.c_str(), (name.size() + 1) * 2);
        std::memcpy(table->dataFilePath, tableFile.c_str(), (tableFile.size() + 1) * 2);
        CreateTableSemaphore(table.get());
        hdb = registerHandle(db.get());
        htable = registerHandle(table.get());
        openScript().clear();
        openCalls() = 0;
        closeCalls() = 0;
    }
    ~Fixture()
    {
        using namespace karstx;
        // Gives back locks a test left held. It stops at the first failed unlock, so a lock count
        // that no longer falls cannot loop forever.
        while (table->lockCount > 0 && UnlockPhysicalTable(table.get()) == 0) {
        }
        // The tokens go first, while the records they refer to still exist; the unique_ptr members
        // free those after this body.
        releaseHandle(htable);
        releaseHandle(hdb);
        CloseTableSemaphore(table.get());
        CloseDbSemaphore(db.get());
    }
};

} // namespace lockfixture
