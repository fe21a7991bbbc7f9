/*
 * Exercises the handle table that turns record addresses into integer tokens, and the engine
 * instances handed out through the same kind of token. Tests register FakeRecord objects, through
 * Registered where release at scope end is enough or with direct calls where its timing matters,
 * then look them up by token and kind, by address or by owner link. Results are judged by the
 * return code and by what the out parameters hold afterwards. The table refers to the tests' own
 * records, so a record has to stay in place while its token is live. The instance tests work on a
 * registry shared by the process.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

#include "karstx/core/base/EngineInstance.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/interface/KarstMessages.h"
#include "records/KarstResultCodes.h"

using namespace karstx;

namespace {

// A stand-in record: the signature word is all the checks read.
struct FakeRecord {
    // Kept first in the record, because the handle calls are given just an address and compare
    // this word with handleSignature(kind).
    std::uint32_t signature;
    int payload = 0;
};

// Registers a record of a kind and releases it at the end of the scope.
class Registered {
public:
    // The signature is set in the initializer list, so the record is complete before its address
    // is registered in the body.
    Registered(KarstHandleTypes kind, HandleLinks links = {}) : rec_{handleSignature(kind)}
    {
        token_ = registerHandle(&rec_, links);
    }
    // Several tests release the token early, so this can be a second release of the same token.
    // That relies on a stale release having no effect.
    ~Registered() { releaseHandle(token_); }
    // A copy would carry the same token but a different record address, and both destructors would
    // release that one token.
    Registered(const Registered &) = delete;
    Registered &operator=(const Registered &) = delete;
    std::int32_t token() const { return token_; }
    FakeRecord &record() { return rec_; }

private:
    FakeRecord rec_;
    std::int32_t token_ = 0;
};

} // namespace

// Runs each kind in the list through the same set of bad tokens. Zero has to give the kind's null
// code, while a token that is live but of another kind, made up or already released has to give
// its invalid code.
TEST(Handles, NullWrongKindStaleAndForgedTokens)
{
    struct Case {
        KarstHandleTypes kind;
        std::int32_t nullCode, badCode;
    } cases[] = {
        {HT_HDB, 1105, 1066},    {HT_HDS, 1106, 1067},     {HT_HEXP, 1107, 1068},   {HT_HDBINST, 1108, 1202},
        {HT_HJOIN, 1109, 1069},  {HT_HSELECT, 1110, 1070}, {HT_HTABLE, 1111, 1071},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // The second record must differ in kind from the one under test: HT_HDB serves for the
        // other kinds, and HT_HTABLE stands in when HT_HDB itself is tested.
        KarstHandleTypes other = c.kind == HT_HDB ? HT_HTABLE : HT_HDB;
        Registered good(c.kind), wrong(other);
        void *rec = nullptr;
        EXPECT_EQ(checkHandle(0, c.kind, &rec), c.nullCode);
        EXPECT_EQ(checkHandle(good.token(), c.kind, &rec), 0);
        EXPECT_EQ(rec, &good.record());
        EXPECT_EQ(checkHandle(wrong.token(), c.kind, &rec), c.badCode);
        // The successful check just before left a real address in rec, so null here proves that a
        // refused check clears the out parameter.
        EXPECT_EQ(rec, nullptr);
        // Adding 1 << 20 keeps the low 20 bits, which select the slot, and changes the bits above
        // them, so a live slot is addressed with a wrong upper part. The XOR with 0x5A5A alters
        // bits inside the low 20 and so points at a different slot.
        for (std::int32_t forged : {1, -1, 0x7FFFFFFF, good.token() + (1 << 20), good.token() ^ 0x5A5A})
            EXPECT_EQ(checkHandle(forged, c.kind), c.badCode) << forged;
        std::int32_t stale = good.token();
        releaseHandle(stale);
        EXPECT_EQ(checkHandle(stale, c.kind), c.badCode);
        EXPECT_EQ(handleRecord(stale), nullptr);
    }
    // Update blocks are expression records with their own codes.
    Registered block(HT_HEXP), table(HT_HTABLE);
    // The token kind is HT_HEXP, but the refusals must carry the HUB codes and not the HEXP ones.
    EXPECT_EQ(checkUpdateBlock(0), DBERR_NULL_HUB);
    EXPECT_EQ(checkUpdateBlock(table.token()), DBERR_INVALID_HUB);
    EXPECT_EQ(checkUpdateBlock(block.token()), 0);
}

TEST(Handles, ReusedSlotDoesNotReviveAnOldToken)
{
    // Built at full size before anything is registered, because growing the vector later would
    // move the records away from their registered addresses.
    std::vector<FakeRecord> first(1100, FakeRecord{handleSignature(HT_HDB)});
    std::vector<std::int32_t> released;
    for (auto &r : first)
        released.push_back(registerHandle(&r));
    for (std::int32_t t : released)
        releaseHandle(t);
    // Enough new records that the freed slots are handed out again.
    std::vector<FakeRecord> second(1200, FakeRecord{handleSignature(HT_HDB)});
    std::vector<std::int32_t> tokens;
    for (auto &r : second)
        tokens.push_back(registerHandle(&r));
    // Shows that the test reached the case it is about. Without a reused slot the token
    // comparisons below would pass and prove nothing.
    bool slotReused = false;
    for (std::int32_t t : tokens) {
        ASSERT_NE(t, 0);
        // The low 20 bits are the slot and the rest tells its successive uses apart. A new token
        // may therefore match the first released one under the 0xFFFFF mask, but never as a whole
        // number.
        slotReused |= (t & 0xFFFFF) == (released.front() & 0xFFFFF);
        EXPECT_NE(t, released.front());
    }
    EXPECT_TRUE(slotReused);
    // The new records have the same kind as the old ones, so the signature cannot be what refuses
    // an old token whose slot is live again. Only the token's upper bits can.
    for (std::int32_t old : released)
        ASSERT_EQ(checkHandle(old, HT_HDB), DBERR_INVALID_HDB);
    for (std::int32_t t : tokens)
        releaseHandle(t);
}

// The token of a record is found by its address in a table of its own:
// random registrations, second registrations of a live record and
// releases, some of them stale, against a plain map of what must be found.
TEST(Handles, TokenOfARecordMatchesAPlainMap)
{
    // With 40000 steps over 5000 records, each address is drawn about eight times on average, so
    // repeated registrations of one record are common.
    std::vector<FakeRecord> records(5000, FakeRecord{handleSignature(HT_HDS)});
    std::unordered_map<const void *, std::int32_t> expected;
    std::vector<std::int32_t> live, stale;
    // The fixed seed gives the same sequence on each run, so a step number in a failure message
    // can be reproduced.
    std::mt19937 random(21);
    for (int step = 0; step < 40000; ++step) {
        FakeRecord &r = records[random() % records.size()];
        // Of the eight values, 0 to 3 register, 4 to 6 release a live token and 7 releases a stale
        // one. An empty live list forces a registration, which also keeps the modulo by
        // live.size() below from dividing by zero.
        unsigned what = random() % 8;
        if (what < 4 || live.empty()) {
            std::int32_t t = registerHandle(&r);
            ASSERT_NE(t, 0);
            expected[&r] = t; // a second registration holds the newer token
            // The older token of a record registered twice stays in this list, so a later step may
            // release it after the newer one was handed out.
            live.push_back(t);
        } else if (what < 7) {
            std::size_t k = random() % live.size();
            std::int32_t t = live[k];
            // Overwriting the chosen entry with the last one and dropping the last removes it
            // without shifting the list, whose order does not matter.
            live[k] = live.back();
            live.pop_back();
            // Has to be asked before the release, since a released token no longer leads to its
            // record. If a record registered as t1 and then t2 is still reached through t1,
            // releasing t1 empties the address entry too, and handleOf must then give 0 although
            // t2 was not released.
            void *rec = handleRecord(t);
            if (rec)
                expected.erase(rec); // whichever token the address held
            releaseHandle(t);
            stale.push_back(t);
        } else if (!stale.empty()) {
            releaseHandle(stale[random() % stale.size()]); // no effect
        }
        // Comparing all 5000 records is slow, so it is done at one step in 97, which makes 413
        // full comparisons over the run.
        if (step % 97 == 0)
            for (const auto &rec : records) {
                auto it = expected.find(&rec);
                ASSERT_EQ(handleOf(&rec), it == expected.end() ? 0 : it->second) << "step " << step;
            }
    }
    EXPECT_EQ(handleOf(nullptr), 0);
    // The list still includes older tokens of records registered twice. Once they are all
    // released, no address may be left in the reverse lookup.
    for (std::int32_t t : live)
        releaseHandle(t);
    for (const auto &rec : records)
        EXPECT_EQ(handleOf(&rec), 0);
}

// The kind is judged by the signature word in the record at the time of the check, not by what it
// was at registration, so one token can change kind while it is live.
TEST(Handles, SignatureChangeIsSeen)
{
    Registered t(HT_HCRTABLE);
    EXPECT_EQ(checkHandle(t.token(), HT_HTABLE), DBERR_INVALID_HTABLE);
    t.record().signature = handleSignature(HT_HTABLE); // definition completed
    EXPECT_EQ(checkHandle(t.token(), HT_HTABLE), 0);
    t.record().signature = 0; // a zeroed record
    // The token itself is still registered here. It is the unknown signature in the record that
    // makes the type query fail.
    EXPECT_EQ(QueryHandleType(t.token()), DBERR_UNRELATED_HANDLE);
}

TEST(HandleQueries, OwnerLinks)
{
    // Owners are declared before the records that link to them. Locals are destroyed in reverse
    // order, so each owner is released after its dependents.
    Registered inst(HT_HDBINST);
    // The links are given in the order instance, database, table, with 0 for an owner that is not
    // set.
    Registered db(HT_HDB, {inst.token(), 0, 0});
    Registered table(HT_HTABLE, {0, db.token(), 0});
    Registered results(HT_HTABLE, {0, db.token(), 0});
    // Only the table is linked, so the other owners have to be found by following the chain:
    // select to table, table to db, db to inst.
    Registered select(HT_HSELECT, {0, 0, table.token()});
    Registered ds(HT_HDS, {0, db.token(), table.token()});
    Registered exp(HT_HEXP, {0, db.token(), table.token()});
    Registered join(HT_HJOIN, {0, db.token(), table.token()});
    Registered trans(HT_HTRANS, {0, db.token(), 0});
    // Linked just like trans, yet the instance query is expected to answer 1182 for it and 0 for
    // trans. The link alone does not decide the answer; the kind counts as well.
    Registered index(HT_HINDEX, {0, db.token(), 0});
    Registered admin(HT_HADMIN);

    // Each row gives the expected owner and code for the three queries. Code 1182 means a live
    // handle without such an owner, and 1083 a token that is not registered, with 0 treated the
    // same way.
    struct Case {
        std::int32_t handle;
        std::int32_t db, dbCode, inst, instCode, table, tableCode;
    } cases[] = {
        {db.token(), db.token(), 0, inst.token(), 0, 0, 1182},
        {table.token(), db.token(), 0, inst.token(), 0, table.token(), 0},
        {select.token(), db.token(), 0, inst.token(), 0, table.token(), 0}, // the base table, not the results
        {ds.token(), db.token(), 0, inst.token(), 0, table.token(), 0},
        {exp.token(), db.token(), 0, inst.token(), 0, table.token(), 0},
        {join.token(), db.token(), 0, inst.token(), 0, table.token(), 0},
        {trans.token(), db.token(), 0, inst.token(), 0, 0, 1182},
        {index.token(), db.token(), 0, 0, 1182, 0, 1182},
        {inst.token(), 0, 1182, inst.token(), 0, 0, 1182},
        {admin.token(), 0, 1182, 0, 1182, 0, 1182},
        {0x3456789, 0, 1083, 0, 1083, 0, 1083},
        {0, 0, 1083, 0, 1083, 0, 1083},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.handle);
        // Preset to -1 before each query, so finding 0 after a failure shows that the query wrote
        // the out parameter.
        std::int32_t out = -1;
        EXPECT_EQ(QueryDbHandle(c.handle, &out), c.dbCode);
        EXPECT_EQ(out, c.dbCode ? 0 : c.db);
        out = -1;
        EXPECT_EQ(QueryInstanceHandle(c.handle, &out), c.instCode);
        EXPECT_EQ(out, c.instCode ? 0 : c.inst);
        out = -1;
        EXPECT_EQ(QueryTbHandle(c.handle, &out), c.tableCode);
        EXPECT_EQ(out, c.tableCode ? 0 : c.table);
    }
    // The handle is valid here, so the refusal can only come from the missing out pointer.
    EXPECT_EQ(QueryDbHandle(db.token(), nullptr), DBERR_NULL_PTR_PARAM);
    // An instance has type number 0, so a result of 0 is a real answer and not a sign of failure.
    for (auto [h, kind] : {std::pair{ds.token(), 1}, {select.token(), 5}, {admin.token(), 10}, {inst.token(), 0}})
        EXPECT_EQ(QueryHandleType(h), kind);
}

// A record registered over a table of a database answers the owner queries
// as one registered with those links, and is refused once its table goes.
TEST(HandleQueries, RecordMadeOverATable)
{
    Registered inst(HT_HDBINST);
    Registered db(HT_HDB, {inst.token(), 0, 0});
    Registered table(HT_HTABLE, {0, db.token(), 0});
    // A plain record instead of Registered, because it goes through registerHandleOver and has to
    // be released by hand at the end of the test.
    FakeRecord select{handleSignature(HT_HSELECT)};
    // The owners are passed as record addresses, not tokens, so their links depend on both being
    // registered already.
    std::int32_t h = registerHandleOver(&select, &db.record(), &table.record());
    ASSERT_NE(h, 0);
    std::int32_t out = -1;
    EXPECT_EQ(QueryDbHandle(h, &out), 0);
    EXPECT_EQ(out, db.token());
    EXPECT_EQ(QueryInstanceHandle(h, &out), 0);
    EXPECT_EQ(out, inst.token());
    EXPECT_EQ(QueryTbHandle(h, &out), 0);
    EXPECT_EQ(out, table.token());
    std::uint32_t word = 0;
    EXPECT_EQ(handleRecordAndWord(h, word), &select);
    EXPECT_EQ(word, handleSignature(HT_HSELECT));

    // Unregistered owners leave their links empty.
    FakeRecord loose{handleSignature(HT_HSELECT)}, nobody{handleSignature(HT_HDB)};
    // The token itself is still issued, since missing owners do not stop a registration. Only a
    // null record does, and that yields token 0 further down.
    std::int32_t free = registerHandleOver(&loose, &nobody, nullptr);
    ASSERT_NE(free, 0);
    EXPECT_EQ(QueryDbHandle(free, &out), 1182);
    EXPECT_EQ(QueryTbHandle(free, &out), 1182);
    EXPECT_EQ(registerHandleOver(nullptr, &db.record(), &table.record()), 0);

    // The record registered as h still links to this token, which is now stale. That link, and no
    // change to the record itself, is what makes the next check refuse h.
    releaseHandle(table.token());
    EXPECT_EQ(checkHandle(h, HT_HSELECT), DBERR_INVALID_HSELECT);
    EXPECT_EQ(handleRecordAndWord(h, word), nullptr);
    bool gone = false;
    // Passing the fourth argument turns the refusal of the same token into success and reports the
    // lost table through the flag instead.
    EXPECT_EQ(checkHandle(h, HT_HSELECT, nullptr, &gone), 0); // its release still reaches it
    EXPECT_TRUE(gone);
    releaseHandle(h);
    releaseHandle(free);
    EXPECT_EQ(handleRecordAndWord(h, word), nullptr);
    EXPECT_EQ(handleRecordAndWord(0, word), nullptr);
}

TEST(EngineInstances, CreateAndShutdown)
{
    EXPECT_EQ(CreateInstance(nullptr), DBERR_NULL_HINSTANCE);
    std::int32_t h = -1;
    ASSERT_EQ(CreateInstance(&h), 0);
    EngineInstance *inst = nullptr;
    ASSERT_EQ(checkInstance(h, inst), 0);
    EXPECT_EQ(inst->signature, 0xA0EF0FE0u);
    EXPECT_EQ(inst->processId, static_cast<std::uint32_t>(::getpid()));
    EXPECT_NE(inst->drivers, nullptr);
    // An instance counts as its own owner, so the query gives back the handle it was asked about.
    std::int32_t self = 0;
    EXPECT_EQ(QueryInstanceHandle(h, &self), 0);
    EXPECT_EQ(self, h);

    EXPECT_EQ(ShutdownInstance(0), DBERR_NULL_HINSTANCE);
    EXPECT_EQ(ShutdownInstance(h), 0);
    EXPECT_EQ(ShutdownInstance(h), DBERR_INVALID_HDBINST); // stale: refused, not read
    // This token is live, unlike the one above, so the refusal rests on its kind alone.
    Registered db(HT_HDB);
    EXPECT_EQ(ShutdownInstance(db.token()), DBERR_INVALID_HDBINST);
}

TEST(EngineInstances, RegistryHolds256)
{
    // The registry is shared by the process, so the test counts from whatever is already
    // registered and expects to return to that number.
    int before = registeredInstanceCount();
    std::vector<std::int32_t> handles;
    // Creates one instance more than there are free places. Starting from 0 with a registry of
    // 256, i runs from 0 to 256 and makes 257 instances.
    for (int i = before; i < kInstanceRegistrySize + 1; ++i) {
        std::int32_t h = 0;
        ASSERT_EQ(CreateInstance(&h), 0);
        handles.push_back(h);
    }
    EXPECT_EQ(registeredInstanceCount(), kInstanceRegistrySize);
    // The one beyond the registry still works.
    EngineInstance *last = nullptr;
    EXPECT_EQ(checkInstance(handles.back(), last), 0);
    for (std::int32_t h : handles)
        EXPECT_EQ(ShutdownInstance(h), 0);
    // One of the instances shut down never had a place, so its shutdown must not lower the count.
    // Otherwise the result would be before - 1.
    EXPECT_EQ(registeredInstanceCount(), before);
}

namespace {

// The terminate callback is a plain function pointer and cannot capture, so it reports through
// these globals. The test resets the counter before the shutdown it measures.
int gTerminated = 0;
void *gTerminatedContext = nullptr;

// Cuts the text to capacity - 1 characters and always ends it: a capacity of 5 gives "Serv" and a
// terminator. With no buffer or no capacity it writes nothing and still returns its code.
std::int32_t protocolMessage(std::int32_t code, char16_t *buffer, std::int32_t capacity)
{
    std::u16string text = code == 3019 ? u"Server busy" : u"Other";
    if (buffer && capacity > 0) {
        std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity) - 1);
        text.copy(buffer, n);
        buffer[n] = 0;
    }
    // A value that the built-in table does not return in these tests, so 77 from RetrieveString
    // proves that the answer came through the protocol slot.
    return 77;
}

void protocolTerminate(void *context)
{
    ++gTerminated;
    gTerminatedContext = context;
}

} // namespace

TEST(EngineInstances, ProtocolSlotsAnswerCodesBeyondTheTableAndEndAtShutdown)
{
    std::int32_t h = 0;
    ASSERT_EQ(CreateInstance(&h), 0);
    EngineInstance *inst = nullptr;
    ASSERT_EQ(checkInstance(h, inst), 0);
    void *lib = ::dlopen("libc.so.6", RTLD_NOW); // a real module, so the shutdown may unload it
    ASSERT_NE(lib, nullptr);
    int context = 0;
    // Slot 2 is filled while slots 0 and 1 stay as CreateInstance left them, so the lookup has to
    // get past those to reach it.
    ProtocolSlot &slot = inst->protocols[2];
    slot.library = lib;
    slot.context = &context;
    slot.messageProc = &protocolMessage;
    slot.terminateProc = &protocolTerminate;

    char16_t buf[64];
    EXPECT_EQ(RetrieveString(3019, buf, 64), 77);
    EXPECT_EQ(std::u16string(buf), u"Server busy");
    // The sum is 68555, and 68555 & 0xFFFF is 3019. Passed on whole, it would make protocolMessage
    // answer "Other".
    EXPECT_EQ(RetrieveString(65536 + 3019, buf, 64), 77); // the low 16 bits reach the protocol
    EXPECT_EQ(std::u16string(buf), u"Server busy");
    EXPECT_EQ(RetrieveString(1094, buf, 64), 0); // the table still answers its own codes
    EXPECT_EQ(std::u16string(buf), u"Error allocating memory");

    gTerminated = 0;
    EXPECT_EQ(ShutdownInstance(h), 0);
    EXPECT_EQ(gTerminated, 1);
    EXPECT_EQ(gTerminatedContext, &context);
    // The same code that gave 77 before the shutdown now falls back to the default text, so the
    // slot is no longer consulted.
    EXPECT_EQ(RetrieveString(3019, buf, 64), 0);
    EXPECT_EQ(std::u16string(buf), u"Unknown");
}

TEST(Handles, ConcurrentRegistrationKeepsTokensApart)
{
    constexpr int kThreads = 8, kRounds = 2000;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        // Threads count failures in an atomic and leave the single assertion to the main thread,
        // which reads it after all joins.
        threads.emplace_back([&failures] {
            // Each thread has its own records, so getting back any other address means that two
            // threads' tokens were mixed up.
            FakeRecord mine[4];
            for (auto &r : mine)
                r.signature = handleSignature(HT_HDS);
            for (int i = 0; i < kRounds; ++i) {
                FakeRecord &r = mine[i % 4];
                std::int32_t h = registerHandle(&r);
                void *back = nullptr;
                if (h == 0 || checkHandle(h, HT_HDS, &back) != 0 || back != &r)
                    ++failures;
                releaseHandle(h);
                // Another thread may have taken the freed slot at once with a record of the same
                // kind, so this holds only if the reused slot gives a different token.
                if (checkHandle(h, HT_HDS) != DBERR_INVALID_HDS)
                    ++failures;
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
}

// A thread checks the same token call after call (a list read value by
// value) and is answered from its last check: every change that makes the
// token or its record unusable must still be seen at the very next check.
TEST(Handles, RepeatedChecksSeeEveryChangeAtTheNextCheck)
{
    // The second pass asks exactly what the first did, so it can be answered from the remembered
    // check, and it must give the same record.
    auto checkedTwice = [](std::int32_t token, KarstHandleTypes kind, void *expect) {
        for (int i = 0; i < 2; ++i) {
            void *rec = nullptr;
            if (checkHandle(token, kind, &rec) != 0 || rec != expect)
                return false;
        }
        return true;
    };
    Registered table(HT_HTABLE), other(HT_HTABLE);
    struct Case {
        const char *what;
        // Gets both the record under test and the table it links to, since some changes touch only
        // the table. The lambdas capture nothing, which lets them convert to plain function
        // pointers.
        void (*change)(Registered &record, Registered &table);
    } cases[] = {
        {"released", [](Registered &r, Registered &) { releaseHandle(r.token()); }},
        {"signature changed", [](Registered &r, Registered &) { r.record().signature = handleSignature(HT_HDB); }},
        {"record zeroed", [](Registered &r, Registered &) { r.record().signature = 0; }},
        {"its table's columns rebuilt", [](Registered &, Registered &t) { noteColumnsChanged(t.token()); }},
        {"relinked to a table that went", [](Registered &r, Registered &) {
             // The local record is gone when the lambda returns. Only its dead token stays behind,
             // as the table link of the record under test.
             Registered gone(HT_HTABLE);
             std::int32_t dead = gone.token();
             releaseHandle(dead);
             setHandleLinks(r.token(), {0, 0, dead});
         }},
        {"released by another thread", [](Registered &r, Registered &) {
             // The release runs on a thread other than the one that remembers the check, so
             // forgetting the answer only in the releasing thread would not be enough. The join
             // makes sure the release is finished before the next check.
             std::thread([&r] { releaseHandle(r.token()); }).join();
         }},
    };
    // Changed after checks of it and of another token, or before any check.
    for (bool checkedFirst : {true, false})
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + (checkedFirst ? ", after checks" : ", before any check"));
        // A new record for each case, because every change spoils it. The table is shared, so
        // after the column rebuild a record registered later over the same table must be accepted
        // again.
        Registered record(HT_HSELECT, {0, 0, table.token()});
        if (checkedFirst) {
            ASSERT_TRUE(checkedTwice(record.token(), HT_HSELECT, &record.record()));
            // A check of another token in between, and back.
            ASSERT_TRUE(checkedTwice(other.token(), HT_HTABLE, &other.record()));
            ASSERT_TRUE(checkedTwice(record.token(), HT_HSELECT, &record.record()));
        }
        c.change(record, table);
        // Preset to an unrelated non-null address, so the null expected below must have been
        // written by the refused check.
        void *rec = &record;
        EXPECT_EQ(checkHandle(record.token(), HT_HSELECT, &rec), DBERR_INVALID_HSELECT);
        EXPECT_EQ(rec, nullptr);
        EXPECT_EQ(checkHandle(record.token(), HT_HSELECT), DBERR_INVALID_HSELECT);
        // Unrelated tokens are still answered.
        EXPECT_TRUE(checkedTwice(other.token(), HT_HTABLE, &other.record()));
    }
    // A record registered over a table that went is refused from its first check.
    {
        Registered gone(HT_HTABLE);
        std::int32_t dead = gone.token();
        releaseHandle(dead);
        FakeRecord late{handleSignature(HT_HSELECT)};
        // Registering over a dead table still succeeds and yields a token. The refusal comes at
        // the check.
        std::int32_t over = registerHandle(&late, {0, 0, dead});
        ASSERT_NE(over, 0);
        EXPECT_EQ(checkHandle(over, HT_HSELECT), DBERR_INVALID_HSELECT);
        bool tableGone = false;
        EXPECT_EQ(checkHandle(over, HT_HSELECT, nullptr, &tableGone), 0);
        EXPECT_TRUE(tableGone);
        releaseHandle(over);
    }
    // A new handle is answered at once, and refused once released.
    {
        FakeRecord fresh{handleSignature(HT_HEXP)};
        std::int32_t h = registerHandle(&fresh);
        void *rec = nullptr;
        EXPECT_EQ(checkHandle(h, HT_HEXP, &rec), 0);
        EXPECT_EQ(rec, &fresh);
        // Comes right after a successful check of the same token as HT_HEXP, so a remembered
        // answer may be used only for the kind it was given for.
        EXPECT_EQ(checkHandle(h, HT_HSELECT), DBERR_INVALID_HSELECT);
        releaseHandle(h);
        EXPECT_EQ(checkHandle(h, HT_HEXP), DBERR_INVALID_HEXP);
    }
    // The same record registered again: the old token stays refused.
    FakeRecord r{handleSignature(HT_HEXP)};
    std::int32_t first = registerHandle(&r);
    // Checked twice so that the update block path has a remembered answer too, which the release
    // below must make useless.
    ASSERT_EQ(checkUpdateBlock(first), 0);
    ASSERT_EQ(checkUpdateBlock(first), 0);
    releaseHandle(first);
    // The address and the signature are the same as before, so only the token value separates this
    // registration from the first.
    std::int32_t second = registerHandle(&r);
    EXPECT_NE(second, first);
    EXPECT_EQ(checkUpdateBlock(first), DBERR_INVALID_HUB);
    EXPECT_EQ(checkHandle(first, HT_HEXP), DBERR_INVALID_HEXP);
    EXPECT_EQ(checkUpdateBlock(second), 0);
    EXPECT_EQ(checkHandle(second, HT_HEXP), 0);
    releaseHandle(second);
    EXPECT_EQ(checkHandle(second, HT_HEXP), DBERR_INVALID_HEXP);
}
