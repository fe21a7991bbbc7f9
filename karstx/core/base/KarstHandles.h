#pragma once
// Engine handles: 32-bit tokens into one table of live records. A record
// starts with its 32-bit signature (0xA0EF0FE0 plus its kind); a token is
// good only while its record is registered, so a stale or made-up token is
// refused instead of being read.
#include <cstdint>
#include <vector>

#include "karstx/core/interface/KarstTypes.h"

namespace karstx {

constexpr std::uint32_t kHandleSignatureBase = 0xA0EF0FE0u;
constexpr std::uint32_t handleSignature(KarstHandleTypes kind)
{
    return kHandleSignatureBase + static_cast<std::uint32_t>(kind);
}

// Owner links the handle queries follow: the instance of a database, the
// database of every other record, the table of a data set, expression,
// update block, join, and the base table of a select.
struct HandleLinks {
    std::int32_t instance = 0;
    std::int32_t database = 0;
    std::int32_t table = 0;
};

// A record made over a table (a data set, expression, update block, join or
// select: its links name the table) would read the freed table once that
// table is dropped or uncataloged, and the freed columns once the table's
// columns are rebuilt, so every lookup refuses it from then on as if its
// token were dead; only its release still reaches it.

// 0 when the table is full (about a million live records).
std::int32_t registerHandle(void *record, HandleLinks links = {});
// The same for a record made over a table of a database, linked to the
// database's token and instance and to the table's token, all looked up in
// the one visit to the handle table.
std::int32_t registerHandleOver(void *record, const void *database, const void *table);
// Forgets the token; later uses of it are refused. Unknown tokens are ignored.
void releaseHandle(std::int32_t token);
bool setHandleLinks(std::int32_t token, const HandleLinks &links);
bool handleLinks(std::int32_t token, HandleLinks &out);
// The table's column array was rebuilt: every record made over it before is
// refused from now on (above).
void noteColumnsChanged(std::int32_t tableToken);
// Live tokens whose owner link names the database (its own token aside).
std::vector<std::int32_t> handlesOfDatabase(std::int32_t database);
// The live record behind a token, or null.
void *handleRecord(std::int32_t token);
// The token of a live record, or 0.
std::int32_t handleOf(const void *record);
// The first word of a live record; false when the token is not live. With
// tableGoneToo a record whose table went (below) is reached too.
bool handleFirstWord(std::int32_t token, std::uint32_t &word, bool tableGoneToo = false);
// The live record behind a token and its first word, in one look; null when
// the token is not live.
void *handleRecordAndWord(std::int32_t token, std::uint32_t &word);
// True when the token is live and the table its record was made over is not.
bool handleTableGone(std::int32_t token);

// Null-handle and invalid-handle codes of a kind (the update block, which is
// an expression record, has its own pair: see checkUpdateBlock).
std::int32_t nullHandleCode(KarstHandleTypes kind);
std::int32_t invalidHandleCode(KarstHandleTypes kind);

// 0 and the record when the token is live and its record carries the kind's
// signature; else the kind's null or invalid code. With tableGone (for the
// releases) a record whose table went or had its columns rebuilt is handed
// out too, and flagged.
std::int32_t checkHandle(std::int32_t token, KarstHandleTypes kind, void **record = nullptr,
                         bool *tableGone = nullptr);
std::int32_t checkUpdateBlock(std::int32_t token, void **record = nullptr, bool *tableGone = nullptr);

template <class T>
std::int32_t checkHandleAs(std::int32_t token, KarstHandleTypes kind, T *&record, bool *tableGone = nullptr)
{
    void *p = nullptr;
    std::int32_t rc = checkHandle(token, kind, &p, tableGone);
    record = static_cast<T *>(p);
    return rc;
}

// The handle queries of the interface.
std::int32_t QueryHandleType(std::int32_t handle);
std::int32_t QueryDbHandle(std::int32_t handle, std::int32_t *hdb);
std::int32_t QueryInstanceHandle(std::int32_t handle, std::int32_t *hinst);
std::int32_t QueryTbHandle(std::int32_t handle, std::int32_t *hTable);

} // namespace karstx
