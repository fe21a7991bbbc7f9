/*
 * Loads table driver libraries with dlopen and turns their exports into tables of function
 * pointers indexed by procedure id. BindDriver takes the instance's semaphore and lets
 * BindDriverSlot find or fill a shared slot; the database keeps a pointer to that slot, which
 * DriverProc reads. LoadDriverCapabilities calls through the slot, so it has to follow a
 * successful bind, and DriverCapability later answers from the values it stored. DriverVersion
 * works apart from the slots and holds a library only for one call. The path helpers decide where
 * a library is looked for and split a database path into folder and file name.
 */
#include "karstx/core/base/KarstDriverBinding.h"

#include "karstx/core/base/EngineInstance.h"
#include "karstx/core/base/KarstFormat.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstNames.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/interface/KarstTypes.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace karstx {

namespace {

// Indexed directly by procedure id, so entry 0 is a null filler and the order must match
// DriverProcId from 1 to 50. BindDriverSlot refuses a driver that lacks any of these names.
const char *const kProcNames[51] = {
    nullptr,
    "_DrvCreateDbTable", "_DrvQueryTableSize", "_DrvOpenDbTable", "_DrvCloseDbTable", "_DrvAppendRecord",
    "_DrvReadRecord", "_DrvWriteRecord", "_DrvDeleteRecord", "_DrvFlushDbTable", "_DrvQueryTableFile",
    "_DrvCreateIndex", "_DrvBuildKey", "_DrvConvertToDouble", "_DrvAllocKey", "_DrvFreeKey",
    "_DrvOpenIndex", "_DrvCloseIndex", "_DrvAddKey", "_DrvDeleteKey", "_DrvFindRecord",
    "_DrvCurrentKey", "_DrvNextKey", "_DrvPreviousKey", "_DrvFlushIndex", "_DrvTopIndex",
    "_DrvBottomIndex", "_DrvIndexRecord", "_DrvCreateVardata", "_DrvOpenVardata", "_DrvAddVardataItem",
    "_DrvRemoveVardataItem", "_DrvQueryVardataSize", "_DrvRetrieveVardataItem", "_DrvCloseVardata",
    "_DrvWidestTableColumn", "_DrvCloseOldestFile", "_DrvQueryExtensions", "_DrvQueryIndexFile",
    "_DrvCalcOffsets", "_DrvWriteVardataItem", "_DrvPackTable", "_DrvUnindexRecord", "_DrvVersion",
    "_DrvQueryCapability", "_DrvRecallRecord", "_DrvWriteBinVardataItem", "_DrvAddBinVardataItem",
    "_DrvQueryBinVardataSize", "_DrvRetrieveBinVardataItem", "_DrvFreeMemTable",
};

// Indexed by id - QFS_OPEN, so 101 is entry 0 and 122 (QFS_GATHER) is entry 21. The order must
// follow the enum.
const char *const kQfsNames[22] = {
    "qfs_openW", "qfs_creatW", "qfs_close", "qfs_destroyW", "qfs_filelength", "qfs_geterrno", "qfs_lseek",
    "qfs_mkfsW", "qfs_mountW", "qfs_read", "qfs_renameW", "qfs_statW", "qfs_tell", "qfs_umount",
    "qfs_write", "qfs_accessW", "qfs_removeW", "qfs_sync", "qfs_findfirstW", "qfs_findnextW", "qfs_findclose",
    "qfs_gather",
};

// Encodes each 16-bit unit by itself in one to three bytes; 0x00E9 becomes C3 A9. Null gives an
// empty string.
std::string toUtf8(const char16_t *text)
{
    std::string s;
    for (std::size_t i = 0; text && text[i]; ++i) {
        std::uint32_t c = text[i];
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

std::u16string fromUtf8(const std::string &s)
{
    std::u16string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            // The lead byte gives the upper five bits and the next byte the lower six: C3 A9 gives
            // 0x00E9. The length test in the condition keeps s[i + 1] inside the string.
            out += static_cast<char16_t>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 1;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
            out += static_cast<char16_t>(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
            i += 2;
        } else {
            // A byte that begins no complete two- or three-byte form becomes one '?', and the scan
            // goes on with the very next byte.
            out += u'?';
        }
    }
    return out;
}

// File name without folder and extension.
std::u16string baseNameOf(const char16_t *name)
{
    std::u16string s = name ? name : u"";
    // The folder goes first, so that a dot in a folder name is not taken for the start of the
    // extension.
    std::size_t slash = s.find_last_of(u"/\\");
    if (slash != std::u16string::npos)
        s.erase(0, slash + 1);
    std::size_t dot = s.rfind(u'.');
    if (dot != std::u16string::npos)
        s.resize(dot);
    return s;
}

// The loader keeps the text of its last failure for the thread until it is
// asked twice; nobody asks here, so it is let go at once.
void dropLoaderError()
{
    ::dlerror();
    ::dlerror();
}

void *openLibrary(const char16_t *libraryName)
{
    if (!libraryName || !*libraryName)
        return nullptr;
    // RTLD_NOW makes a library with unresolved symbols fail here and not at some later call.
    // RTLD_LOCAL keeps the drivers' equally named exports out of each other's symbol lookup.
    void *module = ::dlopen(ResolveDriverPath(libraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        dropLoaderError();
    return module;
}

} // namespace

const char *DriverProcedureName(int id)
{
    if (id >= 1 && id <= 50)
        return kProcNames[id];
    if (id >= QFS_OPEN && id <= QFS_GATHER)
        return kQfsNames[id - QFS_OPEN];
    if (id == DRV_SEEK_KEY)
        return "_DrvSeekKey";
    return nullptr;
}

// A null class also gives "unknown", so the result can be passed on without a null test.
const char16_t *LibraryForClass(const char16_t *driverClass)
{
    static const struct {
        const char16_t *cls;
        const char16_t *library;
    } table[] = {
        {u"dbase3", u"libvell3nt.so"},
        {u"dbase4", u"libvell4nt.so"},
        {u"karst1", u"libkarst1nt.so"},
        {u"karst2", u"libkarst2nt.so"},
    };
    for (const auto &e : table)
        if (driverClass && CompareNoCase(driverClass, e.cls) == 0)
            return e.library;
    return u"unknown";
}

// The same limit holds for every driver class; the argument is not looked at.
std::int32_t MaxFileNameLength(const char16_t *) { return 31; }

// Asks the loader which file holds this very function, so the answer is the engine library's
// folder when the engine is a library. If no path can be found the result is "./".
std::string EngineFolder()
{
    Dl_info info{};
    std::string path;
    if (::dladdr(reinterpret_cast<void *>(&EngineFolder), &info) && info.dli_fname && info.dli_fname[0]) {
        path = info.dli_fname;
        // A name without a folder is the program itself, found by the search.
        if (path.find('/') == std::string::npos) {
            char self[4096];
            // readlink writes no terminating zero, so the string is built from the returned
            // length; a failure leaves the path empty and leads to "./" below.
            ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
            path = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
        }
    }
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return "./";
    std::string folder = path.substr(0, slash + 1);
    // One spelling of the folder ("bin/./" and "../x/bin/" name the same),
    // so paths made from it compare equal.
    if (char *real = ::realpath(folder.c_str(), nullptr)) {
        folder = real;
        std::free(real);
        // realpath drops the closing slash except for the root folder, and callers append file
        // names directly to the result.
        if (folder.back() != '/')
            folder += '/';
    } else if (folder[0] != '/') {
        // Reached when realpath fails on a relative folder: it is joined to the current folder, so
        // that a later change of directory does not alter its meaning.
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd))
            folder = std::string(cwd) + "/" + folder;
    }
    return folder;
}

// The result contains a slash in both cases, and dlopen does not search its library path for such
// a name.
std::string ResolveDriverPath(const char16_t *libraryName)
{
    std::string name = toUtf8(libraryName);
    if (name.find('/') != std::string::npos)
        return name;
    return EngineFolder() + name;
}

// A null module or an unknown id gives null without asking the loader. ok may be null when the
// caller tests the pointer itself.
void *GetDriverProcedure(void *module, int id, bool *ok)
{
    const char *name = DriverProcedureName(id);
    void *proc = module && name ? ::dlsym(module, name) : nullptr;
    if (!proc && module && name)
        dropLoaderError();
    if (ok)
        *ok = proc != nullptr;
    return proc;
}

// Slots are matched by base name with case ignored, so "x/libkarst1nt.so" and "libkarst1nt.so"
// share one slot, whichever was loaded first. A new library is entered only once its 50 required
// procedures are found. With no match and no free slot the answer is DBERR_LOADING_DRIVER_DLL,
// before anything is loaded.
std::int32_t BindDriverSlot(DriverSlot *slots, const char16_t *libraryName, DriverSlot **bound)
{
    if (!slots || !libraryName)
        return DBERR_LOADING_DRIVER_DLL;
    std::u16string base = baseNameOf(libraryName);
    for (int i = 0; i < kDriverSlotCount; ++i) {
        if (slots[i].module && CompareNoCase(slots[i].baseName, base.c_str()) == 0) {
            if (bound)
                *bound = &slots[i];
            return DBSUCCESS;
        }
    }
    DriverSlot *slot = nullptr;
    for (int i = 0; i < kDriverSlotCount && !slot; ++i)
        if (!slots[i].module)
            slot = &slots[i];
    if (!slot)
        return DBERR_LOADING_DRIVER_DLL;
    void *module = openLibrary(libraryName);
    if (!module)
        return DBERR_LOADING_DRIVER_DLL;
    *slot = DriverSlot{};
    bool ok = false;
    // The version export is tried first as a quick sign that this is a driver at all; the loop
    // then stops at the first missing name, because ok is also its condition.
    GetDriverProcedure(module, DRV_VERSION, &ok);
    for (int id = 1; ok && id <= 50; ++id)
        slot->procedures[static_cast<std::size_t>(id)] = GetDriverProcedure(module, id, &ok);
    // The slot is emptied before the library is closed, so it keeps no addresses into unmapped
    // code.
    if (!ok) {
        *slot = DriverSlot{};
        ::dlclose(module);
        return DBERR_MAPPING_DRV_PROC;
    }
    // These ids, 101 to 123, may be missing: a null entry stays in the table and does not fail the
    // bind, so users of them must test the pointer.
    for (int id = QFS_OPEN; id <= DRV_SEEK_KEY; ++id)
        slot->procedures[static_cast<std::size_t>(id)] = GetDriverProcedure(module, id, nullptr);
    CopyWideBounded(slot->baseName, base.c_str(), 256);
    // A non-null module is what marks a slot as taken in both searches above, so it is set only
    // after the table and name are complete.
    slot->module = module;
    if (bound)
        *bound = slot;
    return DBSUCCESS;
}

// The semaphore covers the search and the load together; otherwise two threads could load into the
// same free slot. If it cannot be had within kInstanceLockTimeoutMs, the answer is
// DBERR_DOS_INTERNAL and nothing changes.
std::int32_t BindDriver(DatabaseHandle *db, const char16_t *libraryName)
{
    if (!db || !db->instance || !db->instance->drivers)
        return DBERR_LOADING_DRIVER_DLL;
    EngineInstance *inst = db->instance;
    if (!inst->semaphore.try_lock_for(std::chrono::milliseconds(kInstanceLockTimeoutMs)))
        return DBERR_DOS_INTERNAL;
    DriverSlot *slot = nullptr;
    std::int32_t rc = BindDriverSlot(inst->drivers, libraryName, &slot);
    // On failure the database keeps the driver pointer it had. On success the cached qfs_batch
    // address must be looked up again, since it belongs to the previous library.
    if (rc == DBSUCCESS) {
        db->driver = slot;
        db->volumeBatchKnown = false;   // the new driver's own
    }
    inst->semaphore.unlock();
    return rc;
}

// Stores the answer for capability id at index id - 1. Without a bound driver all values stay 0.
void LoadDriverCapabilities(DatabaseHandle *db)
{
    if (!db)
        return;
    std::memset(db->capabilities, 0, sizeof db->capabilities);
    auto query = DriverProc<decltype(&_DrvQueryCapability)>(db, DRV_QUERY_CAPABILITY);
    if (!query)
        return;
    for (int id = 1; id <= 32; ++id)
        query(id, &db->capabilities[id - 1]);
    std::int32_t v = 0;
    // Capability 32 is asked again for its return code. If the driver does not answer it, the
    // value is set from the class: 1 for dbase3 and dbase4, 0 for the others.
    if (query(32, &v) != 0) {
        bool narrow = CompareNoCase(db->driverClass, u"dbase3") == 0 || CompareNoCase(db->driverClass, u"dbase4") == 0;
        db->capabilities[31] = narrow ? 1 : 0;
    }
}

std::int32_t DriverCapability(std::int32_t hdb, std::int32_t capability, std::int32_t *value)
{
    DatabaseHandle *db = nullptr;
    if (std::int32_t rc = checkHandleAs(hdb, HT_HDB, db))
        return rc;
    if (!(db->securityFlags & DBSF_VIEW_STRUCTURE))
        return DBERR_NOT_PERMITTED;
    if (capability < 1 || capability > 32)
        return DBERR_INVALID_DRIVER_CAP;
    if (!value)
        return DBERR_NULL_PTR_PARAM;
    *value = db->capabilities[capability - 1];
    return DBSUCCESS;
}

// The caller's buffers are written only after the library has loaded and its version procedure was
// found. The loader counts references, so closing the library here does not unload one that a slot
// still holds.
std::int32_t DriverVersion(const char16_t *driverDll, char16_t *driverClass, char16_t *version)
{
    if (!driverDll || !driverClass || !version)
        return DBERR_NULL_PTR_PARAM;
    void *module = openLibrary(driverDll);
    if (!module)
        return DBERR_LOADING_DRIVER_DLL;
    bool ok = false;
    auto proc = reinterpret_cast<decltype(&_DrvVersion)>(GetDriverProcedure(module, DRV_VERSION, &ok));
    if (!ok) {
        ::dlclose(module);
        return DBERR_MAPPING_DRV_PROC;
    }
    // The driver writes into local buffers whose last unit is then forced to zero, so the copies
    // end within 32 units. The driver takes version before class, the reverse of this method's own
    // parameters.
    char16_t v[32] = {}, c[32] = {};
    std::int32_t rc = proc(v, c);
    v[31] = c[31] = 0;
    CopyWideBounded(version, v, 32);
    CopyWideBounded(driverClass, c, 32);
    ::dlclose(module);
    return rc;
}

std::int32_t EngineVersion(char16_t *version)
{
    if (!version)
        return DBERR_NULL_PTR_PARAM;
    CopyWideBounded(version, u"V4.3", 32);
    return DBSUCCESS;
}

// Makes the path absolute with forward slashes, applies the extension, then splits it and shortens
// the name to limit. A limit of 0 or less leaves the length alone.
std::int32_t ComposeDbFileNames(const char16_t *path, char16_t *folder, char16_t *fileName,
                                const char16_t *extension, int limit)
{
    if (!path || !*path)
        return DBERR_INVALID_FNAME;
    std::u16string full = path;
    for (char16_t &c : full)
        if (c == u'\\')
            c = u'/';
    if (full[0] != u'/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd))
            return DBERR_INVALID_FNAME;
        std::u16string dir = fromUtf8(cwd);
        // A slash is added only if the current folder lacks one, so the root folder does not give
        // "//name".
        full = dir + (dir.empty() || dir.back() != u'/' ? u"/" : u"") + full;
    }
    // The longest path accepted is 259 units, which with its terminator fills 260.
    if (full.size() >= 260)
        return DBERR_INVALID_FNAME;
    // The 64 zeroed units past the path give MakeFileName space, as it works on this buffer in
    // place.
    std::vector<char16_t> work(full.size() + 64, 0);
    std::memcpy(work.data(), full.c_str(), (full.size() + 1) * sizeof(char16_t));
    if (extension)
        MakeFileName(work.data(), extension, limit);
    std::u16string p = work.data();
    std::size_t slash = p.rfind(u'/');
    std::u16string dir = p.substr(0, slash + 1);
    std::u16string name = p.substr(slash + 1);
    std::size_t dot = name.rfind(u'.');
    std::u16string base = dot == std::u16string::npos ? name : name.substr(0, dot);
    std::u16string ext = dot == std::u16string::npos ? u"" : name.substr(dot);
    if (limit == 12) {
        char16_t clean[16];
        // The base gets what the extension leaves of 12: with a four-unit extension room is 8 and
        // the bound passed on is 9.
        int room = 12 - static_cast<int>(ext.size());
        SanitizeFileName(base.c_str(), clean, static_cast<std::size_t>(room > 0 ? room + 1 : 1), false);
        base = clean;
    }
    // Only the base is cut, so the extension survives: with limit 31, a base of 30 and an
    // extension of 4, the base is cut to 27.
    if (limit > 0 && base.size() + ext.size() > static_cast<std::size_t>(limit)) {
        int room = limit - static_cast<int>(ext.size());
        base.resize(room > 0 ? static_cast<std::size_t>(room) : 0);
    }
    std::u16string file = base + ext;
    // Either output may be null. A given buffer must hold its text and the terminating zero.
    if (folder)
        std::memcpy(folder, dir.c_str(), (dir.size() + 1) * sizeof(char16_t));
    if (fileName)
        std::memcpy(fileName, file.c_str(), (file.size() + 1) * sizeof(char16_t));
    return DBSUCCESS;
}

} // namespace karstx
