// A variable-data add whose last step, the header write, fails gives its run
// back: the file counts, lists and holds what it did before.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>

#include "TableTestSupport.h"
#include "karst2nt/table/Vardata.h"
#include "records/KarstResultCodes.h"

using namespace tabletest;
using namespace karst2nt;

namespace {

// Header writes (a whole header at the start of a host file) to let pass
// before the one that fails; -1 while none is to fail.
int gHeaderWritesBeforeFailure = -1;

} // namespace

// Host files of the driver are written with write(2); this binary's own
// definition stands in front of the C library's.
extern "C" ssize_t write(int fd, const void *buffer, size_t count)
{
    using WriteFn = ssize_t (*)(int, const void *, size_t);
    static WriteFn real = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
    if (gHeaderWritesBeforeFailure >= 0 && count == kVardataHeaderSize && lseek(fd, 0, SEEK_CUR) == 0 &&
        gHeaderWritesBeforeFailure-- == 0) {
        errno = EIO;
        return -1;
    }
    return real(fd, buffer, count);
}

namespace {

class VardataHeaderFailure : public ::testing::Test {
protected:
    VardataHeaderFailure() : db(false)
    {
        t = db.define("T12", {{"Blob", CT_LONGVARBINARY}});
        t->accessLetter = u'W';
        t->shareLetter = u'N';
        vd = &t->vardata;
        EXPECT_EQ(0, _DrvCreateVardata(t));
    }
    ~VardataHeaderFailure() override { gHeaderWritesBeforeFailure = -1; }

    // passing: header writes that succeed before the one that fails (-1: none fails).
    std::int32_t add(std::uint32_t n, std::uint32_t *ref, int passing = -1)
    {
        std::vector<std::uint8_t> data(n, 0x5A);
        gHeaderWritesBeforeFailure = passing;
        std::int32_t rc = _DrvAddBinVardataItem(vd, std::int32_t(n), data.data(), ref);
        EXPECT_EQ(-1, gHeaderWritesBeforeFailure); // the failure came, and only one
        gHeaderWritesBeforeFailure = -1;
        return rc;
    }
    std::vector<std::uint8_t> file()
    {
        EXPECT_EQ(0, _DrvCloseVardata(vd));
        return db.readFile("T12.vld");
    }

    TestDb db;
    TableHandle *t = nullptr;
    VardataHandle *vd = nullptr;
};

TEST_F(VardataHeaderFailure, AppendedRunIsCutOffAgain)
{
    std::uint32_t ref = 0;
    ASSERT_EQ(0, add(56, &ref));
    const auto before = file();
    ref = 9;
    EXPECT_EQ(DBERR_FILE_WRITE, add(300, &ref, 0));
    EXPECT_EQ(0u, ref);
    EXPECT_EQ(before, file());
    ASSERT_EQ(0, add(300, &ref));
    EXPECT_EQ(2u, ref); // the same place, taken once
    EXPECT_EQ(6u, u32At(file(), vh::UsedChunks));
}

TEST_F(VardataHeaderFailure, ReusedRunGoesBackOnTheFreeList)
{
    // The list holds a one-chunk run at its head and a four-chunk run behind
    // it: a small item takes the head (its unlink writes the header first),
    // a larger one the run behind it.
    std::uint32_t big = 0, middle = 0, small = 0, ref = 0;
    ASSERT_EQ(0, add(200, &big));
    ASSERT_EQ(0, add(200, &middle));
    ASSERT_EQ(0, add(56, &small));
    ASSERT_EQ(0, _DrvRemoveVardataItem(vd, big));
    ASSERT_EQ(0, _DrvRemoveVardataItem(vd, small));
    const auto before = file();
    struct Case {
        std::uint32_t size;
        int passing;
    } cases[] = {{20, 1}, {100, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        ref = 9;
        EXPECT_EQ(DBERR_FILE_WRITE, add(c.size, &ref, c.passing));
        EXPECT_EQ(0u, ref);
        const auto after = file();
        ASSERT_EQ(before.size(), after.size());
        for (std::uint32_t at : {vh::UsedChunks, vh::FreeChunks, vh::FirstFree})
            EXPECT_EQ(u32At(before, at), u32At(after, at)) << at;
        for (std::uint32_t run : {big, small}) {
            const std::size_t head = 512 + std::size_t(run - 1) * kVardataChunk;
            EXPECT_EQ(u32At(before, head), u32At(after, head)) << run;
            EXPECT_EQ(u32At(before, head + 4), u32At(after, head + 4)) << run;
        }
    }
    ASSERT_EQ(0, add(20, &ref));
    EXPECT_EQ(small, ref);
    ASSERT_EQ(0, add(100, &ref));
    EXPECT_EQ(big, ref);
    EXPECT_EQ(0u, u32At(file(), vh::FreeChunks));
}

} // namespace
