/*
 * Checks the answers of the default event procedure and how a database handle passes progress and
 * retry questions to a caller's own procedure. The second test installs a recording callback, then
 * suspends and restores it, comparing what arrived at each stage.
 */
#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/interface/KarstTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace karstx;

TEST(DefaultEventProcedure, Answers)
{
    const struct {
        std::int32_t message, answer;
    } cases[] = {{DBM_RETRY_APPROVE, DBR_NO}, {DBM_SELECT_LIMIT, DBR_CANCEL}, {DBM_DELETE_FILE, DBR_YES},
                 {DBM_NEW_TABLE, DBR_OK},     {DBM_HEARTBEAT, DBR_OK},        {999, DBR_OK}};
    // The default procedure must cope with null info, and an unknown message such as 999 gets
    // DBR_OK.
    for (const auto &c : cases)
        EXPECT_EQ(DefaultEventProc(c.message, nullptr), c.answer) << c.message;
}

namespace {
// Kept at file scope because the callback is a plain function pointer and cannot capture; the test
// clears it before use.
std::vector<HeartbeatInfo> beats;
std::int32_t cancelOnLast(std::int32_t message, void *info)
{
    if (message == DBM_RETRY_APPROVE)
        return DBR_YES;
    if (message != DBM_HEARTBEAT)
        return DBR_OK;
    // Copies the record, so the checks do not depend on the sender's memory after the call
    // returns.
    beats.push_back(*static_cast<HeartbeatInfo *>(info));
    return beats.back().phase == HEARTBEAT_LAST ? DBR_CANCEL : DBR_OK;
}
} // namespace

TEST(EventProcedure, HeartbeatsSuspendAndRestore)
{
    auto db = std::make_unique<DatabaseHandle>();
    // Zeroing leaves the handle without an event procedure, which the first two checks rely on.
    std::memset(db.get(), 0, sizeof(DatabaseHandle));
    db->signature = kDatabaseSignature;
    std::int32_t hdb = registerHandle(db.get());

    // Without a procedure of the caller's nothing is sent.
    EXPECT_EQ(NotifyProgress(db.get(), HEARTBEAT_LAST, 1, 1), 0);
    EXPECT_FALSE(ApproveRetry(db.get(), 2, nullptr, 1));

    db->eventProc = &cancelOnLast;
    beats.clear();
    EXPECT_EQ(NotifyProgress(db.get(), HEARTBEAT_FIRST, 0, 10), 0);
    EXPECT_EQ(NotifyProgress(db.get(), HEARTBEAT_LAST, 10, 10), 1);
    ASSERT_EQ(beats.size(), 2u);
    EXPECT_EQ(beats[0].database, hdb);
    EXPECT_EQ(beats[1].value, 10);
    EXPECT_EQ(beats[1].total, 10);
    EXPECT_EQ(beats[1].userData, 0);
    EXPECT_TRUE(ApproveRetry(db.get(), 2, nullptr, 1));

    EventProcSave save{};
    // The save structure holds what RestoreEventProc needs, so the same one must be passed to both
    // calls.
    SuspendEventProc(db.get(), &save);
    EXPECT_EQ(NotifyProgress(db.get(), HEARTBEAT_LAST, 1, 1), 0);
    EXPECT_FALSE(ApproveRetry(db.get(), 1, nullptr, 1)); // behaves as opened without one
    EXPECT_EQ(beats.size(), 2u);
    RestoreEventProc(db.get(), &save);
    EXPECT_EQ(db->eventProc, &cancelOnLast);
    EXPECT_EQ(NotifyProgress(db.get(), HEARTBEAT_LAST, 1, 1), 1);
    releaseHandle(hdb);
}
