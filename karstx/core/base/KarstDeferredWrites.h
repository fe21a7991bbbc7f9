#pragma once
// A long call that rewrites many blocks of a container (a pack, an update
// of many rows) keeps its changed blocks in the container's cache and sends
// them together, in block order and neighbours in one write, before it
// returns, instead of one write for every block each time it changes.
//
// An engine call that changes the catalog or makes or removes files in the
// container makes many driver calls; on a logged mount their changes go to
// the container's log as one group when the call ends, so that a power cut
// leaves the call whole or absent. Groups and long calls nest: the
// outermost end sends the group.
#include <cerrno>
#include <cstdint>

#include "karst2nt/volume/qfs.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstPlatform.h"
#include "records/KarstRecords.h"
#include "records/KarstResultCodes.h"

namespace karstx {

namespace batching {

using Batch = std::int32_t (*)(QfsVolume *, std::int32_t);

inline Batch batchOf(const DatabaseHandle *db)
{
    if (!db->volume || !db->driver || !db->driver->module)
        return nullptr;
    // asked at every row change: looked up once for the database
    if (!db->volumeBatchKnown) {
        db->volumeBatch = GetProcedure(db->driver->module, u"qfs_batch");
        db->volumeBatchKnown = true;
    }
    return reinterpret_cast<Batch>(db->volumeBatch);
}

// Ends a deferral or a group: 0, or the write's failure: 1173, or with
// fullDisk 1171 for a full disk as a row change's own writes answer.
inline std::int32_t end(DatabaseHandle *db, Batch batch, bool fullDisk)
{
    if (!batch || batch(db->volume, QFS_BATCH_WRITE) == 0)
        return DBSUCCESS;
    if (fullDisk && db->driver && db->driver->module)
        if (auto geterrno = reinterpret_cast<std::int32_t (*)(QfsVolume *)>(
                GetProcedure(db->driver->module, u"qfs_geterrno")))
            if (geterrno(db->volume) == ENOSPC)
                return DBERR_CRT_ENOSPC;
    return DBERR_CRT_IO;
}

} // namespace batching

// A group of the database's container changes: true when the mount holds
// one (a logged mount), which EndChangeGroup then sends.
inline bool BeginChangeGroup(const DatabaseHandle *db)
{
    batching::Batch batch = batching::batchOf(db);
    return batch && batch(db->volume, QFS_BATCH_GROUP) == 1;
}

// 0, or 1173 (1171 for a full disk) when the group could not be written;
// its changes stay for the next driver call's end to send.
inline std::int32_t EndChangeGroup(DatabaseHandle *db)
{
    return batching::end(db, batching::batchOf(db), true);
}

class DeferredWrites {
public:
    explicit DeferredWrites(DatabaseHandle *db, bool wanted = true) : db_(db)
    {
        if (wanted)
            batch_ = batching::batchOf(db);
        if (batch_ && batch_(db->volume, QFS_BATCH_DEFER) != 0)
            batch_ = nullptr;
    }
    ~DeferredWrites() { finish(); }
    DeferredWrites(const DeferredWrites &) = delete;
    DeferredWrites &operator=(const DeferredWrites &) = delete;
    std::int32_t finish(bool fullDisk = false)
    {
        batching::Batch batch = batch_;
        batch_ = nullptr;
        return batching::end(db_, batch, fullDisk);
    }

private:
    DatabaseHandle *db_;
    batching::Batch batch_ = nullptr;
};

// The changes of an engine call's scope as one group (see BeginChangeGroup).
class ChangeGroup {
public:
    explicit ChangeGroup(DatabaseHandle *db) : db_(db), held_(db && BeginChangeGroup(db)) {}
    ~ChangeGroup() { finish(); }
    ChangeGroup(const ChangeGroup &) = delete;
    ChangeGroup &operator=(const ChangeGroup &) = delete;
    std::int32_t finish()
    {
        if (!held_)
            return DBSUCCESS;
        held_ = false;
        return EndChangeGroup(db_);
    }

private:
    DatabaseHandle *db_;
    bool held_;
};

} // namespace karstx
