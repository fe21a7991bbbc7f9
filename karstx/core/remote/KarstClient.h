#pragma once
// The client side of databases reached through a protocol driver: one
// exchange per request, the catalog updates that replies carry, file
// transfer, and the requests of the operations that the server answers.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/KarstRecords.h"
#include "karstx/core/remote/KarstWire.h"
#include "karstx/core/remote/KarstWireRows.h"

namespace karstx {
struct DataSetHandle;
struct EngineInstance;
struct ProtocolSlot;
namespace query {
struct ExpressionHandle;
struct JoinHandle;
struct SelectHandle;
} // namespace query
} // namespace karstx

namespace karstx::remote {

// A local file to upload that cannot be read.
constexpr std::int32_t kUploadUnreadable = 3019;

std::string Utf8(const char16_t *text);
std::string Utf8(const std::u16string &text);

// Whole seconds the reply may take: retry count x retry sleep.
std::int32_t ReplyTimeoutSeconds(const DatabaseHandle *db);

// A request: the signature 0xBABE00nn, then its fields.
struct Request {
    std::vector<std::uint8_t> bytes;
    explicit Request(std::uint32_t code) { wire::PackWord(bytes, wire::kSignatureBase | code); }
    Request &word(std::uint32_t w) { wire::PackWord(bytes, w); return *this; }
    Request &text(const char16_t *t) { wire::PackString(bytes, t ? t : u""); return *this; }
    Request &text(const std::u16string &t) { wire::PackString(bytes, t); return *this; }
};

// When a reply's catalog updates are read.
enum class Updates { Always, OnSuccess, Never };

// One request: the exchange, the signature and result, `onSuccess` (on
// result 0) reading the request's own data, then the updates. Returns the
// server's result, the protocol's code (low 16 bits) or 1030 for a reply
// that does not hold what it must.
std::int32_t RunRequest(DatabaseHandle *db, const Request &request,
                        const std::function<void(wire::ReplyReader &)> &onSuccess = {},
                        Updates updates = Updates::Always);

// The exchange alone: the protocol's reply and its size, given back by the
// caller through FreeReply.
std::int32_t SendServerRequest(DatabaseHandle *db, const std::vector<std::uint8_t> &request, const void **reply,
                               std::uint32_t *replyBytes);
void FreeReply(const DatabaseHandle *db, const void *reply);
void DropServerConnection(DatabaseHandle *db);

// Catalog updates at the reader's position (db null: read and dropped).
std::int32_t ApplyReplyCatalogUpdates(DatabaseHandle *db, wire::ReplyReader &r);

// Files. A server name that is not a plain file name is refused (1065)
// before anything is asked, and so is a received file outside `folder`.
std::int32_t UploadFileToServer(DatabaseHandle *db, const std::u16string &localPath, std::u16string &serverName);
std::int32_t DownloadFileFromServer(DatabaseHandle *db, const std::u16string &serverName, std::u16string &localPath);
std::int32_t DeleteServerFile(DatabaseHandle *db, const std::u16string &serverName);

// Databases.
std::int32_t OpenServerDb(EngineInstance *inst, std::int32_t hinst, const char16_t *path, std::int32_t openMode,
                          const char16_t *appName, const char16_t *logPath, const char16_t *transPath,
                          KarstEventProc eventProc, std::int32_t *phdb);
std::int32_t CreateServerDb(EngineInstance *inst, const char16_t *path, const char16_t *description,
                            const char16_t *driverClass, std::int32_t options);
// Sends the close request when connected and drops the connection; the
// caller frees the record.
void CloseServerDb(DatabaseHandle *db);
std::int32_t DropServerDb(DatabaseHandle *db, std::int32_t options);
std::int32_t ChangeServerDbAccess(DatabaseHandle *db, std::int32_t newMode);
std::int32_t SetServerCaseSensitivity(DatabaseHandle *db, std::int32_t sensitive);
std::int32_t SetServerWildcards(DatabaseHandle *db, char16_t single, char16_t multi);

// Tables and indexes (the checks of each operation have run).
// The table the server made, known by the reply's catalog updates (1030 when not).
std::int32_t CreateServerTable(DatabaseHandle *db, const char16_t *name, const char16_t *columns,
                               std::int32_t options, TableHandle **table);
std::int32_t DropServerTable(TableHandle *t, std::int32_t options);
std::int32_t PackServerTable(TableHandle *t, std::int32_t options);
std::int32_t RenameServerTable(TableHandle *t, const char16_t *newName);
std::int32_t UncatalogServerTable(TableHandle *t, std::u16string &localPath);
std::int32_t CreateServerIndex(TableHandle *t, const char16_t *name, const char16_t *columns, std::int32_t unique);
std::int32_t DropServerIndex(TableHandle *t, const char16_t *name);
std::int32_t RebuildServerIndex(TableHandle *t, const char16_t *name);
std::int32_t ReindexServerTable(TableHandle *t);
// An expression block's body (without prefix): the table id, the terms.
void PackExpressionBody(std::vector<std::uint8_t> &out, const TableHandle *t, const query::ExpressionHandle *expression);
std::int32_t ServerTableRowCount(TableHandle *t, const query::ExpressionHandle *expression, std::uint32_t *count);
// A data set's row in insert form; the server's counter and update count
// come back into the row.
void PackInsertRow(std::vector<std::uint8_t> &out, const DataSetHandle *ds);
std::int32_t ServerInsertRow(DataSetHandle *ds);
std::int32_t ServerDeleteRows(TableHandle *t, const query::ExpressionHandle *expression, std::int32_t *count);
std::int32_t ServerUpdateRows(TableHandle *t, const query::ExpressionHandle *block,
                              const query::ExpressionHandle *expression, std::int32_t *count);
std::int32_t ServerLongValueSize(TableHandle *t, std::uint32_t reference, bool binary, std::uint32_t *size);
// A long value in a new buffer (binary: 4-byte length and bytes; text:
// UTF-16 with a terminator); null when the server returns none.
std::int32_t RetrieveServerLongValue(TableHandle *t, std::uint32_t reference, bool binary,
                                     std::vector<std::uint8_t> &value, bool &present);

// An export made by the server, fetched into the export path's folder and
// renamed to it (and its side file beside it, by its own extension).
std::int32_t ExportServerTable(TableHandle *t, const char16_t *exportPath, const char16_t *columns,
                               const query::ExpressionHandle *expression, std::int32_t options, char16_t delimiter);
// The journal goes to the server, which applies it.
std::int32_t CommitOnServer(DatabaseHandle *db, const char16_t *transactionName, const char16_t *journalPath);

// The lock and retry requests, joined to the lock paths.
void InstallRemoteHooks();

// Select and SQL requests
// A table of a server database, and a results view over one.
bool IsServerTable(const TableHandle *t);
bool IsServerView(const TableHandle *t);
// A select the server makes over base (a server table, or with viewSource
// the results view of that select, which travels with its rows); the local
// select holds its rows, its range set or its made table.
std::int32_t SelectRowsRemote(TableHandle *base, query::SelectHandle *viewSource, const char16_t *columns,
                              query::ExpressionHandle *expression, query::JoinHandle *join, std::int32_t flags,
                              std::int32_t limit, std::int32_t user, query::SelectHandle **out);
// A select as a server's grouping or SQL reply describes it (an SQL cursor).
std::int32_t UnpackServerSelect(DatabaseHandle *db, wire::ReplyReader &r, query::SelectHandle **out);
std::int32_t GroupByRemote(TableHandle *source, query::SelectHandle *viewSource, const char16_t *functions,
                           const char16_t *groups, std::int32_t flags, query::SelectHandle **out);
// Dynamic and made-table selects the server holds.
std::int32_t SortResultsRemote(query::SelectHandle *s, const char16_t *columns, std::int32_t options);
std::int32_t DropRemoteResultsTable(query::SelectHandle *s);
std::int32_t FreeServerSelect(query::SelectHandle *s);
std::int32_t RenameRemoteResultsTable(query::SelectHandle *s, const char16_t *newName);
// One row of such a select, in its results data set's layout.
std::int32_t FetchRemoteResultRow(query::SelectHandle *s, std::int32_t offset, void *row, std::size_t rowBytes);
// INSERT ... SELECT run by the server: the error offset and the rows inserted.
std::int32_t RemoteInsertSelect(TableHandle *target, const std::vector<std::u16string> &columns,
                                const char16_t *selectText, std::int32_t *errorOffset, std::int32_t *rows);
// A SELECT statement (the text after "select") run by the server.
std::int32_t RemoteSqlSelect(DatabaseHandle *db, const char16_t *statement, std::u16string *message,
                             std::int32_t *errorOffset, query::SelectHandle **out);

// Table definition requests
// The checks and the catalog lock of each operation have run; a server
// that does not bring the table it made through the updates gives 1030.
std::int32_t CatalogServerTable(DatabaseHandle *db, const char16_t *name, const char16_t *filePath,
                                std::int32_t options, TableHandle **table);
// The column text a table definition is sent with: "NAME type(width)" items.
std::u16string ServerColumnSpecification(const TableHandle *definition);
// On success the definition record holds the table the server made (the
// handle stays the same); on failure the caller releases the definition.
std::int32_t CompleteServerTableCreation(TableHandle *definition);
// Adding or dropping columns: the table's record is replaced by the one of
// the reply's description (handle, list place and locks kept).
std::int32_t AlterServerTableColumns(TableHandle *t, const char16_t *columns, bool add);
std::int32_t SortServerTable(TableHandle *t, const char16_t *columns, std::int32_t options);
// Import files go up with their ".qvd" side file when there is one.
std::int32_t ImportServerTable(TableHandle *t, const char16_t *filePath, std::int32_t options, char16_t delimiter);
std::int32_t CreateServerTableFromFile(DatabaseHandle *db, const char16_t *name, const char16_t *filePath,
                                       std::int32_t options, char16_t delimiter, TableHandle **table);
// The table of that name that the updates brought: it gets the tid and its layout.
std::int32_t TakeMadeTable(DatabaseHandle *db, const char16_t *name, std::uint32_t tid, TableHandle **table);
// Where a table's or a data set's values lie in its row buffer, for rows in row form.
std::vector<wire::RowColumn> RowLayoutOf(const TableHandle *t);
std::vector<wire::RowColumn> RowLayoutOf(const DataSetHandle *ds);
// Shared with the requests above.
std::uint32_t CatalogStamp(const DatabaseHandle *db);
Request TableRequest(std::uint32_t code, const TableHandle *t);
std::int32_t BuildCatalogRecords(const wire::WireDatabase &w, DatabaseHandle *db);
std::u16string ReplaceExtension(const std::u16string &path, const std::u16string &extension);

} // namespace karstx::remote
