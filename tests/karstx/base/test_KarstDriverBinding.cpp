/*
 * Checks how a driver class name leads to a shared library, how that library is loaded into one of
 * an engine instance's slots, and what can then be asked of it. A fixture creates an instance and
 * a hand-filled database handle, which BindDriver connects to a slot. Slots belong to the instance
 * and are matched by library base name, so several databases can share one loaded driver. Failed
 * binds must leave slot and handle empty. The tests need libkarst2nt.so in the folder given by
 * ORVO_BIN_DIR, and the last ones check the engine version and the composing of database file
 * names.
 */
#include "karstx/core/base/EngineInstance.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstHandles.h"
#include "records/KarstResultCodes.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <dlfcn.h>
#include <link.h>

using namespace karstx;

namespace {

// Widens each byte to one UTF-16 unit, which is correct for ASCII only; a path with other
// characters would be garbled.
std::u16string u16(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// Has no trailing slash; the tests append it themselves.
const std::string kBin = ORVO_BIN_DIR;

// A registered database handle with just the fields these tests use, without opening a database
// file. The handle holds a pointer to the instance, so the instance must exist first and go last.
struct Database {
    std::int32_t hinst = 0;
    EngineInstance *inst = nullptr;
    std::unique_ptr<DatabaseHandle> db = std::make_unique<DatabaseHandle>();
    std::int32_t hdb = 0;
    Database()
    {
        // Clears the whole handle before the fields are set, so the driver pointer starts as null.
        std::memset(db.get(), 0, sizeof(DatabaseHandle));
        EXPECT_EQ(CreateInstance(&hinst), 0);
        EXPECT_EQ(checkInstance(hinst, inst), 0);
        db->signature = kDatabaseSignature;
        db->instance = inst;
        // DriverCapability answers DBERR_NOT_PERMITTED when these flags are zero, so the fixture
        // starts with the low 17 bits set.
        db->securityFlags = 0x1FFFF;
        // 14 bytes are the six characters and the terminator at two bytes each.
        std::memcpy(db->driverClass, u"karst2", 14);
        hdb = registerHandle(db.get());
    }
    // Unregisters the handle before its instance is shut down. The handle's memory is freed only
    // after this body, when the members are destroyed.
    ~Database()
    {
        releaseHandle(hdb);
        ShutdownInstance(hinst);
    }
};

// The full path of the system's maths library: a library that loads but
// exports no driver procedures.
std::string mathLibraryPath()
{
    void *h = dlopen("libm.so.6", RTLD_NOW);
    std::string path;
    link_map *map = nullptr;
    // The link map belongs to the loaded library, so its name is copied into the string before
    // dlclose. If a step fails, the path stays empty and callers stop at their ASSERT.
    if (h && dlinfo(h, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
        path = map->l_name;
    if (h)
        dlclose(h);
    return path;
}

} // namespace

TEST(DriverClasses, LibraryNames)
{
    EXPECT_EQ(std::u16string(LibraryForClass(u"karst2")), u"libkarst2nt.so");
    EXPECT_EQ(std::u16string(LibraryForClass(u"KARST2")), u"libkarst2nt.so");
    EXPECT_EQ(std::u16string(LibraryForClass(u"dbase3")), u"libvell3nt.so");
    EXPECT_EQ(std::u16string(LibraryForClass(u"other")), u"unknown");
    EXPECT_EQ(std::u16string(LibraryForClass(nullptr)), u"unknown");
    EXPECT_EQ(MaxFileNameLength(u"karst2"), 31);
    EXPECT_EQ(std::string(DriverProcedureName(50)), "_DrvFreeMemTable");
    EXPECT_EQ(std::string(DriverProcedureName(118)), "qfs_sync");
    EXPECT_EQ(std::string(DriverProcedureName(122)), "qfs_gather");
    // Numbers without a procedure give null, both in a gap such as 51 and past the last name at
    // 123.
    EXPECT_EQ(DriverProcedureName(51), nullptr);
    EXPECT_EQ(std::string(DriverProcedureName(123)), "_DrvSeekKey");
    EXPECT_EQ(DriverProcedureName(124), nullptr);
}

// A bare file name is placed in the engine folder, while an absolute path is returned as it is.
TEST(DriverClasses, EngineFolderHoldsTheLibraries)
{
    EXPECT_EQ(EngineFolder(), kBin + "/");
    EXPECT_EQ(ResolveDriverPath(u"libkarst2nt.so"), kBin + "/libkarst2nt.so");
    EXPECT_EQ(ResolveDriverPath(u"/opt/x/lib.so"), "/opt/x/lib.so");
}

// A class may have a library name and still fail: dbase3 maps to libvell3nt.so, which must not be
// loadable for this test to hold. Afterwards the handle and all slots must be empty, so failures
// do not use up slots.
TEST(DriverBinding, ClassWithoutLibraryFails)
{
    Database d;
    for (const char16_t *cls : {u"dbase3", u"dbase4", u"karst1", u"nosuch"})
        EXPECT_EQ(BindDriver(d.db.get(), LibraryForClass(cls)), DBERR_LOADING_DRIVER_DLL);
    EXPECT_EQ(d.db->driver, nullptr);
    for (int i = 0; i < kDriverSlotCount; ++i)
        EXPECT_EQ(d.inst->drivers[i].module, nullptr);
}

TEST(DriverBinding, LibraryWithoutDriverExportsIsRefused)
{
    std::string libm = mathLibraryPath();
    ASSERT_FALSE(libm.empty());
    Database d;
    // Here loading succeeds and looking up the procedures fails, which has its own code. The slot
    // must be empty again afterwards.
    EXPECT_EQ(BindDriver(d.db.get(), u16(libm).c_str()), DBERR_MAPPING_DRV_PROC);
    EXPECT_EQ(d.inst->drivers[0].module, nullptr);
    EXPECT_EQ(d.db->driver, nullptr);
    char16_t cls[32] = u"keep", ver[32] = u"keep";
    EXPECT_EQ(DriverVersion(u16(libm).c_str(), cls, ver), DBERR_MAPPING_DRV_PROC);
    EXPECT_EQ(DriverVersion(u"libnosuch.so", cls, ver), DBERR_LOADING_DRIVER_DLL);
    EXPECT_EQ(std::u16string(cls), u"keep");
    EXPECT_EQ(DriverVersion(nullptr, cls, ver), DBERR_NULL_PTR_PARAM);
}

TEST(DriverBinding, FullSlotsRefuseAFifthLibrary)
{
    DriverSlot slots[kDriverSlotCount]{};
    int marks[kDriverSlotCount];
    for (int i = 0; i < kDriverSlotCount; ++i) {
        // Any non-null address marks a slot as taken; these are not real library handles and must
        // never reach dlclose.
        slots[i].module = &marks[i];
        slots[i].baseName[0] = static_cast<char16_t>(u'a' + i);
    }
    DriverSlot *bound = nullptr;
    EXPECT_EQ(BindDriverSlot(slots, u"libkarst2nt.so", &bound), DBERR_LOADING_DRIVER_DLL);
    EXPECT_EQ(bound, nullptr);
    // A library already in a slot is reused by its base name, case ignored.
    std::memcpy(slots[2].baseName, u"LIBKARST2NT", 24);
    // The folder does not count: the match on the base name returns slot 2 although all slots are
    // taken.
    EXPECT_EQ(BindDriverSlot(slots, u"/elsewhere/libkarst2nt.so", &bound), 0);
    EXPECT_EQ(bound, &slots[2]);
}

TEST(DriverBinding, Karst2LoadsOnceAndReportsItsVersion)
{
    char16_t cls[32] = {}, ver[32] = {};
    ASSERT_EQ(DriverVersion(u"libkarst2nt.so", cls, ver), 0);
    EXPECT_EQ(std::u16string(ver), u"V4.3");
    EXPECT_EQ(std::u16string(cls), u"karst2");

    Database a, b;
    // Only the handle is redirected; b keeps its own instance number, which its destructor shuts
    // down. Locals are destroyed in reverse order, so b is unregistered while a's instance still
    // exists.
    b.db->instance = a.inst; // two databases of one instance
    ASSERT_EQ(BindDriver(a.db.get(), LibraryForClass(u"karst2")), 0);
    ASSERT_EQ(BindDriver(b.db.get(), LibraryForClass(u"Karst2")), 0);
    EXPECT_EQ(a.db->driver, b.db->driver);
    // Slot 1 being empty shows that the second bind reused slot 0, even with the class written
    // "Karst2".
    EXPECT_EQ(a.inst->drivers[1].module, nullptr);
    for (int id = 1; id <= 50; ++id)
        EXPECT_NE(a.db->driver->procedures[id], nullptr) << id;
    EXPECT_NE(a.db->driver->procedures[DRV_SEEK_KEY], nullptr); // optional, but ours has it

    LoadDriverCapabilities(a.db.get());
    std::int32_t v = 0;
    EXPECT_EQ(DriverCapability(a.hdb, 17, &v), 0);
    EXPECT_EQ(v, 8192);
    EXPECT_EQ(DriverCapability(a.hdb, 32, &v), 0);
    EXPECT_EQ(v, 0); // long text in two bytes per character
    EXPECT_EQ(DriverCapability(a.hdb, 33, &v), DBERR_INVALID_DRIVER_CAP);
    // Permission is read from the handle at the time of the query, so the query for 17 that worked
    // above now fails.
    a.db->securityFlags = 0;
    EXPECT_EQ(DriverCapability(a.hdb, 17, &v), DBERR_NOT_PERMITTED);
    EXPECT_EQ(DriverCapability(0, 17, &v), DBERR_NULL_HDB);
}

// A library's base name loses only its extension, from the last dot:
// "drv.one.so" and "drv.two.so" are two drivers.
TEST(DriverBinding, BaseNamesKeepEveryDotButTheLast)
{
    std::string libm = mathLibraryPath();
    ASSERT_FALSE(libm.empty());
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "other");
    // Symbolic links let one real library appear under several names and folders, so only the base
    // names differ.
    std::filesystem::create_symlink(kBin + "/libkarst2nt.so", dir.file("drv.one.so"));
    std::filesystem::create_symlink(libm, dir.file("drv.two.so"));
    std::filesystem::create_symlink(kBin + "/libkarst2nt.so", dir.file("drv.three.so"));
    std::filesystem::create_symlink(kBin + "/libkarst2nt.so", dir.file("other/DRV.ONE.so"));
    Database d;
    // The order of rows matters, as they share one instance. The failed second bind must give its
    // slot back, so the third library gets slot 1 and not 2. Cutting names at the first dot would
    // turn them all into "drv", and the second row would wrongly succeed with slot 0.
    const struct {
        const char *library;
        std::int32_t rc;
        int slot; // the slot bound, -1 none
    } cases[] = {
        {"drv.one.so", 0, 0},
        {"drv.two.so", DBERR_MAPPING_DRV_PROC, -1}, // loaded, and lacks the driver's exports
        {"drv.three.so", 0, 1},
        {"other/DRV.ONE.so", 0, 0},                 // the same base name, case ignored
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.library);
        // Cleared so that a pointer left by the previous row cannot pass for this row's result.
        d.db->driver = nullptr;
        EXPECT_EQ(BindDriver(d.db.get(), u16(dir.file(c.library)).c_str()), c.rc);
        EXPECT_EQ(d.db->driver, c.slot < 0 ? nullptr : &d.inst->drivers[c.slot]);
    }
    EXPECT_EQ(std::u16string(d.inst->drivers[0].baseName), u"drv.one");
    EXPECT_EQ(std::u16string(d.inst->drivers[1].baseName), u"drv.three");
    EXPECT_EQ(d.inst->drivers[2].module, nullptr);
}

TEST(EngineVersionMethod, Text)
{
    char16_t v[32];
    EXPECT_EQ(EngineVersion(v), 0);
    EXPECT_EQ(std::u16string(v), u"V4.3");
    EXPECT_EQ(EngineVersion(nullptr), DBERR_NULL_PTR_PARAM);
}

// The path is split into a folder, which keeps its final slash, and a name whose extension is
// replaced, or kept when none is given. The last argument limits the whole name including the
// extension, so the long name is cut to exactly 31 characters. The space and the inner ".x" do not
// survive in "myproj.dbd".
TEST(DbFileNames, Compose)
{
    char16_t folder[300], name[64];
    ASSERT_EQ(ComposeDbFileNames(u"/Data/Project.pjd", folder, name, u".dbd", 31), 0);
    EXPECT_EQ(std::u16string(folder), u"/Data/");
    EXPECT_EQ(std::u16string(name), u"Project.dbd");
    ASSERT_EQ(ComposeDbFileNames(u"/Data/Project.pjd", folder, name, nullptr, 31), 0);
    EXPECT_EQ(std::u16string(name), u"Project.pjd");
    ASSERT_EQ(ComposeDbFileNames(u"/d/averyveryveryveryverylongprojectname.pjd", folder, name, u".dbd", 31), 0);
    EXPECT_EQ(std::u16string(name).size(), 31u);
    ASSERT_EQ(ComposeDbFileNames(u"/d/my proj.x.pjd", folder, name, u".dbd", 12), 0);
    EXPECT_EQ(std::u16string(name), u"myproj.dbd");
    EXPECT_EQ(ComposeDbFileNames(u"", folder, name, nullptr, 31), DBERR_INVALID_FNAME);
}
