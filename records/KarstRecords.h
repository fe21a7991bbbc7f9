#pragma once
// The engine's records of an open database: the database, its tables with
// their columns, and its indexes. The engine and the storage driver both
// read and write them by address, so both libraries use these definitions.
//
// Every record is trivially copyable and valid when zero-filled
// (`DatabaseHandle db{};`), which is how the engine makes them.
// Texts are zero-terminated UTF-16 in fixed arrays (limit + 1 units).
#include <cstdint>
#include <mutex>
#include <type_traits>

struct QfsVolume; // a mounted container (karst2nt/volume/qfs.h)

namespace karst2nt {
// Records the driver keeps behind the engine's records (opaque to the engine).
struct OpenTable;   // an open table file with its block cache
struct MemTable;    // a memory table's chunks
struct VardataFile; // an open variable-data file
} // namespace karst2nt

namespace karstx {

struct EngineInstance;
struct DriverSlot;
struct ProtocolSlot;
struct TransactionHandle;
struct ExpressionHandle;
struct DataSetHandle;
struct RowIdRangeSet;
struct DynArray;
struct TableHandle;
struct TableColumn;
struct IndexRecord;
struct DatabaseHandle;
class SemaphoreMutex; // karstx/core/base/KarstLocks.h
namespace query {
struct SelectHandle;
} // namespace query

// Column type codes: 1 to 21 as in the type library, plus the driver's two
// 64-bit integer types. Kept in a namespace of their own so that this header
// can sit beside the type library's enumeration.
namespace coltype {
inline constexpr std::uint32_t CT_CHAR = 1;
inline constexpr std::uint32_t CT_LONGVARCHAR = 2;
inline constexpr std::uint32_t CT_NUMERIC = 3;
inline constexpr std::uint32_t CT_DATE = 4;
inline constexpr std::uint32_t CT_TIME = 5;
inline constexpr std::uint32_t CT_TIMESTAMP = 6;
inline constexpr std::uint32_t CT_TINYINT = 7;
inline constexpr std::uint32_t CT_SMALLINT = 8;
inline constexpr std::uint32_t CT_INTEGER = 9;
inline constexpr std::uint32_t CT_FLOAT = 10;
inline constexpr std::uint32_t CT_REAL = 11;
inline constexpr std::uint32_t CT_BINARY = 12;
inline constexpr std::uint32_t CT_BOOLEAN = 13;
inline constexpr std::uint32_t CT_COUNTER = 14;
inline constexpr std::uint32_t CT_BYTE = 15;
inline constexpr std::uint32_t CT_WORD = 16;
inline constexpr std::uint32_t CT_DWORD = 17;
inline constexpr std::uint32_t CT_UPDATECOUNT = 18;
inline constexpr std::uint32_t CT_LONGVARBINARY = 19;
inline constexpr std::uint32_t CT_VARCHAR = 20;
inline constexpr std::uint32_t CT_DECIMAL = 21;
inline constexpr std::uint32_t CT_LONGINT = 22; // `longint`, 64-bit signed
inline constexpr std::uint32_t CT_QWORD = 23;   // `qword`, 64-bit unsigned
inline constexpr std::uint32_t CT_LASTTYPE = 23;

// Long values live in the table's variable-data file; the row holds a reference.
constexpr bool isLong(std::uint32_t t) { return t == CT_LONGVARCHAR || t == CT_LONGVARBINARY || t == CT_VARCHAR; }
// Texts kept as one byte per character in the file.
constexpr bool isNarrowText(std::uint32_t t)
{
    return (t >= CT_NUMERIC && t <= CT_TIMESTAMP) || t == CT_BOOLEAN || t == CT_DECIMAL;
}
} // namespace coltype

// Record signatures (0xA0EF0FE0 + handle kind).
inline constexpr std::uint32_t kTableSignature = 0xA0EF0FE2u;
inline constexpr std::uint32_t kSelectSignature = 0xA0EF0FE5u;
inline constexpr std::uint32_t kDatabaseSignature = 0xA0EF0FE6u;
inline constexpr std::uint32_t kCrTableSignature = 0xA0EF0FE7u;

// DatabaseHandle::flags
inline constexpr std::uint32_t DBF_CASE_SENSITIVE = 0x1;
inline constexpr std::uint32_t DBF_TEMPORARY = 0x2;
inline constexpr std::uint32_t DBF_CATALOG_CHANGED = 0x800;
inline constexpr std::uint32_t DBF_STAGGERED = 0x1000;
inline constexpr std::uint32_t DBF_IN_CONTAINER = 0x2000;
inline constexpr std::uint32_t DBF_DISCONNECTED = 0x4000;
inline constexpr std::uint32_t DBF_REMOTE = 0x8000;
// Local, open exclusively, and its catalog file holds what this opener last
// wrote: nobody else can have changed it, so the next lock need not read it.
inline constexpr std::uint32_t DBF_CATALOG_CURRENT = 0x10000;
// This opener wrote the index mark file and has not removed it since.
inline constexpr std::uint32_t DBF_INDEX_MARKS_WRITTEN = 0x20000;

// TableHandle::flags
inline constexpr std::uint32_t TF_TEMPORARY = 0x100;
inline constexpr std::uint32_t TF_IN_TRANSACTION = 0x200;
inline constexpr std::uint32_t TF_HAS_UPDATECOUNT = 0x400;
inline constexpr std::uint32_t TF_EXPLICIT_LOCK = 0x800;
inline constexpr std::uint32_t TF_DETACHED = 0x1000;
inline constexpr std::uint32_t TF_REMOTE = 0x2000;
inline constexpr std::uint32_t TF_INMEMORY = 0x8000;

// TableHandle::kind
inline constexpr std::uint32_t TABLE_KIND_DRIVER = 0;
inline constexpr std::uint32_t TABLE_KIND_VIEW = 1;
inline constexpr std::uint32_t TABLE_KIND_MEMORY = 2;

// TableColumn::flags
inline constexpr std::uint32_t COLF_TEXT = 0x1000000;

// IndexRecord::flags (bit 1 as the type library's NDXF_UNIQUE)
inline constexpr std::uint32_t INDEXF_UNIQUE = 0x2;
inline constexpr std::uint32_t INDEXF_UNIQUE_PROBE = 0x1000000;

// Event procedure of a database: message (KarstEvents), information record;
// answers a KarstEventResponses value.
using KarstEventProc = std::int32_t (*)(std::int32_t message, void *info);

struct TableColumn {
    char16_t name[32];
    char16_t driverName[32];     // the driver's copy of the name
    std::uint32_t type;          // coltype codes 1 to 23
    std::uint32_t width;         // declared width (characters for texts)
    std::uint32_t byteWidth;     // value width in the row buffer
    std::uint32_t fileWidth;     // stored width in the file record (driver)
    std::uint32_t bufferWidth;
    std::uint32_t bufferWidthBool; // buffer width, but 1 for CT_BOOLEAN
    std::uint32_t textLength;    // characters with terminator
    std::uint32_t decimals;
    std::uint32_t flags;         // COLF_TEXT
    std::uint32_t fileOffset;    // offset in the file record
    std::uint32_t rowOffset;     // offset in the row buffer
    std::uint32_t offsetA;
    std::uint32_t offsetC;
    std::uint32_t offsetB;
    std::uint32_t offsetD;
    IndexRecord *index;          // the index this column leads, or null
    TableHandle *table;          // owning table
    char16_t *defaultValue;      // heap copy, or null
};

// A table's variable-data file.
struct VardataHandle {
    DatabaseHandle *database;
    TableHandle *table;
    char16_t baseName[32];       // the table's name
    char16_t fileName[32];       // e.g. "T12.vld"
    char16_t path[256];          // "/" + file name in a container
    karst2nt::VardataFile *file; // driver's open-file record; null while closed
    std::uint32_t lastUse;       // seconds since 1970; 0 while closed
    TableColumn **longColumns;   // the table's columns of types 2, 19 and 20
    std::uint32_t longColumnCount;
    char16_t accessLetter;       // of the current open; 'U' while closed
    char16_t shareLetter;        // 'W' while closed
    std::uint32_t openCount;
};

struct TableHandle {
    std::uint32_t signature;     // kTableSignature, or kCrTableSignature while defined
    TableHandle *prev;
    TableHandle *next;
    DatabaseHandle *database;
    TableColumn *updateCountColumn; // type 18, or null
    TableColumn *counterColumn;     // type 14, or null
    char16_t name[32];
    char16_t dataFileName[32];   // e.g. "T20.qtb"
    char16_t dataFilePath[256];  // "/" + data file name in a container, else folder + name
    std::uint32_t flags;         // TF_*
    SemaphoreMutex *semaphore;
    // lock state
    std::uint32_t lockOwnerThread;
    std::int32_t lockCount;
    karst2nt::OpenTable *driverTable; // null while the driver has the file closed
    std::uint32_t lockTime;      // seconds; cleared when the table is closed
    // record widths
    std::uint32_t recordLength;  // file record length L
    std::uint32_t rowBufferWidth; // the record width of the row buffer
    std::uint32_t widthA;
    std::uint32_t widthC;
    std::uint32_t widthB;
    std::uint32_t widthD;
    std::uint32_t totalByteWidth;
    std::uint32_t widthAUnrounded;
    VardataHandle vardata;
    TableColumn *columns;
    std::uint32_t columnCapacity;
    std::uint32_t columnCount;
    char16_t accessLetter;       // lock state: 'U' at creation; access letter of the last open
    char16_t shareLetter;        // 'W' at creation; share letter of the last open
    karst2nt::MemTable *memTable; // driver memory table (TF_INMEMORY)
    std::uint32_t kind;          // TABLE_KIND_*
    std::uint32_t serverTableId; // remote tables
    // Links of views, engine memory tables and selects.
    TableHandle *baseTable;
    TableHandle *storageTable;
    DynArray *rowList;           // engine memory table rows, results rows
    RowIdRangeSet *rowIdSet;     // results view
    DataSetHandle *resultsDataSet;
    std::uint32_t resultsRowWidth;
};

struct IndexKeyPart {            // 72 bytes in the original layout
    char16_t columnName[32];
    TableColumn *column;
    std::uint32_t keyOffset;     // offset in the key (driver)
};

struct IndexRecord {
    IndexRecord *prev;
    IndexRecord *next;
    DatabaseHandle *database;
    TableHandle *table;
    char16_t name[32];
    char16_t fileName[32];       // e.g. "$T17qtbF891$.qdx"
    char16_t keyExpression[104];
    char16_t tableName[32];
    char16_t filePath[256];      // "/" + file name in a container, else folder + name
    std::uint32_t keyLength;     // bytes, written by the driver
    std::uint32_t keyKind;       // 1, 2 or 3, written by the driver
    void *driverIndex;           // the driver's open index; null while closed
    std::uint32_t lastUse;       // seconds since 1970; 0 while closed
    std::uint32_t flags;         // INDEXF_*
    std::uint32_t keyPartCount;
    IndexKeyPart *keyParts;
    std::uint32_t openCount;
};

struct DatabaseHandle {
    std::uint32_t signature;     // kDatabaseSignature
    EngineInstance *instance;
    char16_t version[24];        // "V4.3" for a new catalog
    char16_t name[32];
    char16_t description[64];
    char16_t driverClass[16];    // e.g. "karst2"
    char16_t fileName[32];       // catalog file name
    char16_t folder[256];        // ends in "/"
    char16_t accessFileName[32];
    char16_t tableExtension[8];
    char16_t indexExtension[8];
    char16_t vardataExtension[8];
    char16_t appName[40];
    char16_t logPath[256];
    char16_t transPath[256];
    KarstEventProc eventProc;
    std::uint32_t flags;         // DBF_*
    std::uint32_t retryCount;
    std::uint32_t retrySleep;    // milliseconds
    SemaphoreMutex *semaphore;
    std::uint32_t catalogLockOwner;
    std::uint32_t catalogLockCount;
    bool catalogGrouped;         // the outermost catalog lock holds a group of the container's log
    mutable bool volumeBatchKnown;   // volumeBatch looked up in the driver
    mutable void *volumeBatch;       // the driver's qfs_batch, asked at every row change
    std::int64_t catalogModTime; // remote: the server's catalog stamp
    std::intptr_t catalogFile;   // host descriptor or QfsFile address; -1 while unlocked
    DriverSlot *driver;
    TableHandle *tables;
    std::uint32_t tableCount;
    TableHandle *tempTables;
    std::uint32_t tempTableCount;
    std::uint32_t openMode;
    TransactionHandle *transaction;
    IndexRecord *indexes;
    std::uint32_t indexCount;
    std::uint32_t alignment;     // 1, 2, 4 or 8
    std::uint32_t nameLengthLimit; // 31, or 12 in the 8.3 mode
    std::uint32_t securityFlags;
    std::int32_t capabilities[32]; // driver capability id n at [n - 1]
    QfsVolume *volume;           // null when the files are host files
    char16_t singleWildcard;
    char16_t multiWildcard;
    std::uint16_t reserved16[2]; // catalog header values, kept
    std::uint32_t reserved32[11];
    std::uint32_t catalogTableOffset;
    std::uint32_t catalogIndexOffset;
    std::uint32_t catalogDefaultsOffset;
    // Event procedure's user data.
    std::uintptr_t eventUserData;
    // Client/server database (DBF_REMOTE).
    ProtocolSlot *protocol;      // the database's own copy of the slot
    std::uintptr_t connection;
    std::uint32_t sessionWord;
    char16_t remoteLogon1[40];
    char16_t remoteLogon2[24];
    char16_t remoteProtocol[40];
    char16_t remoteAddress[40];
    char16_t remoteOptions[36];
    char16_t remotePath[260];
    // SQL cursors: selects linked through their previous/next, newest first.
    query::SelectHandle *cursors;
    std::uint32_t cursorCount;
};

static_assert(std::is_trivially_copyable_v<TableColumn>);
static_assert(std::is_trivially_copyable_v<TableHandle>);
static_assert(std::is_trivially_copyable_v<IndexRecord>);
static_assert(std::is_trivially_copyable_v<DatabaseHandle>);

} // namespace karstx

// Table exports the engine binds by name from the driver (the driver defines them).
// They stay visible in a build that hides symbols by default.
#define KARST_DRV_EXPORT __attribute__((visibility("default")))

extern "C" {
KARST_DRV_EXPORT std::int32_t _DrvCreateDbTable(karstx::TableHandle *table);
KARST_DRV_EXPORT std::int32_t _DrvQueryTableSize(karstx::TableHandle *table, std::uint32_t *count);
KARST_DRV_EXPORT std::int32_t _DrvOpenDbTable(karstx::TableHandle *table, std::int32_t access, std::int32_t share);
KARST_DRV_EXPORT std::int32_t _DrvCloseDbTable(karstx::TableHandle *table);
KARST_DRV_EXPORT std::int32_t _DrvAppendRecord(karstx::TableHandle *table, const void *row, std::uint32_t *recordNumber);
KARST_DRV_EXPORT std::int32_t _DrvReadRecord(karstx::TableHandle *table, std::uint32_t recordNumber, void *row);
// The engine's own, bound by name where the driver has it: only the given
// columns of a record into their places in the row buffer (else as above).
KARST_DRV_EXPORT std::int32_t _DrvReadRecordColumns(karstx::TableHandle *table, std::uint32_t recordNumber,
                                                    const std::uint32_t *columns, std::uint32_t count, void *row);
// Bound by name as well: the live records first to last in turn, each read
// as _DrvReadRecordColumns reads it into row and then handed to each with
// its number (which must not touch the table); deleted records are passed
// over. The first failing read's code, or the first nonzero answer of
// each, ends the scan.
KARST_DRV_EXPORT std::int32_t _DrvScanRecordColumns(karstx::TableHandle *table, std::uint32_t first,
                                                    std::uint32_t last, const std::uint32_t *columns,
                                                    std::uint32_t count, void *row,
                                                    std::int32_t (*each)(void *context, std::uint32_t recordNumber),
                                                    void *context);
KARST_DRV_EXPORT std::int32_t _DrvWriteRecord(karstx::TableHandle *table, std::uint32_t recordNumber, const void *row);
KARST_DRV_EXPORT std::int32_t _DrvDeleteRecord(karstx::TableHandle *table, std::uint32_t recordNumber);
KARST_DRV_EXPORT std::int32_t _DrvFlushDbTable(karstx::TableHandle *table);
KARST_DRV_EXPORT std::int32_t _DrvQueryTableFile(karstx::TableHandle *table, std::int32_t *hasLongColumns, void *unused);
KARST_DRV_EXPORT std::int32_t _DrvCreateVardata(karstx::TableHandle *table);
KARST_DRV_EXPORT std::int32_t _DrvOpenVardata(karstx::VardataHandle *vd, std::int32_t access, std::int32_t share);
KARST_DRV_EXPORT std::int32_t _DrvAddVardataItem(karstx::VardataHandle *vd, std::int32_t length, const void *data, std::uint32_t *reference);
KARST_DRV_EXPORT std::int32_t _DrvRemoveVardataItem(karstx::VardataHandle *vd, std::uint32_t reference);
KARST_DRV_EXPORT std::int32_t _DrvQueryVardataSize(karstx::VardataHandle *vd, std::uint32_t reference, std::uint32_t *length, std::uint32_t *capacity);
KARST_DRV_EXPORT std::int32_t _DrvRetrieveVardataItem(karstx::VardataHandle *vd, std::uint32_t reference, void *buffer);
KARST_DRV_EXPORT std::int32_t _DrvCloseVardata(karstx::VardataHandle *vd);
KARST_DRV_EXPORT std::int32_t _DrvWidestTableColumn(karstx::TableHandle *table, std::uint32_t *width);
KARST_DRV_EXPORT std::int32_t _DrvCloseOldestFile(karstx::DatabaseHandle *db);
KARST_DRV_EXPORT std::int32_t _DrvQueryExtensions(char16_t *table, char16_t *index, char16_t *vardata);
KARST_DRV_EXPORT std::int32_t _DrvCalcOffsets(karstx::TableHandle *table);
KARST_DRV_EXPORT std::int32_t _DrvWriteVardataItem(karstx::VardataHandle *vd, std::int32_t length, const void *data, std::uint32_t reference);
KARST_DRV_EXPORT std::int32_t _DrvPackTable(karstx::TableHandle *table, std::int32_t unused);
KARST_DRV_EXPORT std::int32_t _DrvVersion(char16_t *version, char16_t *driverClass);
KARST_DRV_EXPORT std::int32_t _DrvQueryCapability(std::int32_t id, std::int32_t *value);
KARST_DRV_EXPORT std::int32_t _DrvRecallRecord(karstx::TableHandle *table, std::uint32_t recordNumber);
KARST_DRV_EXPORT std::int32_t _DrvWriteBinVardataItem(karstx::VardataHandle *vd, std::int32_t length, const void *data, std::uint32_t reference);
KARST_DRV_EXPORT std::int32_t _DrvAddBinVardataItem(karstx::VardataHandle *vd, std::int32_t length, const void *data, std::uint32_t *reference);
KARST_DRV_EXPORT std::int32_t _DrvQueryBinVardataSize(karstx::VardataHandle *vd, std::uint32_t reference, std::uint32_t *length, std::uint32_t *capacity);
KARST_DRV_EXPORT std::int32_t _DrvRetrieveBinVardataItem(karstx::VardataHandle *vd, std::uint32_t reference, void *buffer);
KARST_DRV_EXPORT std::int32_t _DrvFreeMemTable(karstx::TableHandle *table);
}
