#pragma once
// A long call that rewrites many blocks of a container (a pack, an update
// of many rows) keeps its changed blocks in the container's cache and sends
// them together, in block order and neighbours in one write, before it
// returns, instead of one write for every block each time it changes.
#include <cerrno>
#include <cstdint>

#include "karst2nt/volume/qfs.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstPlatform.h"
#include "records/KarstRecords.h"
#include "records/KarstResultCodes.h"

namespace karstx {

class DeferredWrites {
public:
    explicit DeferredWrites(DatabaseHandle *db, bool wanted = true) : db_(db)
    {
        if (wanted && db->volume && db->driver && db->driver->module)
            batch_ = reinterpret_cast<Batch>(GetProcedure(db->driver->module, u"qfs_batch"));
        if (batch_ && batch_(db->volume, QFS_BATCH_DEFER) != 0)
            batch_ = nullptr;
    }
    ~DeferredWrites() { finish(); }
    DeferredWrites(const DeferredWrites &) = delete;
    DeferredWrites &operator=(const DeferredWrites &) = delete;
    // 0, or the write's failure: 1173, or with fullDisk 1171 for a full disk
    // as a row change's own writes answer.
    std::int32_t finish(bool fullDisk = false)
    {
        Batch batch = batch_;
        batch_ = nullptr;
        if (!batch || batch(db_->volume, QFS_BATCH_WRITE) == 0)
            return DBSUCCESS;
        if (fullDisk && db_->driver && db_->driver->module)
            if (auto geterrno = reinterpret_cast<std::int32_t (*)(QfsVolume *)>(
                    GetProcedure(db_->driver->module, u"qfs_geterrno")))
                if (geterrno(db_->volume) == ENOSPC)
                    return DBERR_CRT_ENOSPC;
        return DBERR_CRT_IO;
    }

private:
    using Batch = std::int32_t (*)(QfsVolume *, std::int32_t);
    DatabaseHandle *db_;
    Batch batch_ = nullptr;
};

} // namespace karstx
