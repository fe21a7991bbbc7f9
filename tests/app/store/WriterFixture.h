#pragma once
// A test of the table writers: a fresh eight-zone project open, the lists'
// LastID set through the stand-in project data, every engine handle the
// writers make noted, and readers of text and byte columns.
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "StoreFixture.h"
#include "app/store/DefaultProjectData.h"
#include "app/store/ProjectRecords.h"
#include "app/store/TableWriterSupport.h"

namespace writertest {

using namespace storetest;
using orvo::com::BStr;

inline BStr text(const std::string &s) { return BStr::fromUtf8(s); }
inline std::string utf8(const BStr &s) { return s.toUtf8(); }

class WriterTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(MDBase::CreateProject(path("w.pjd"), 96), 0);
        ASSERT_NE(dynamic_cast<CDefaultProjectData *>(MProjectFile::ProjectDataObj()), nullptr);
        TableWriterSupport::SetHandleObserver([this](std::int32_t h) { made.push_back(h); });
    }

    void TearDown() override
    {
        TableWriterSupport::SetHandleObserver({});
        StoreTest::TearDown();
    }

    CDefaultProjectData &project() { return *dynamic_cast<CDefaultProjectData *>(MProjectFile::ProjectDataObj()); }

    // The handles the writers made that the engine still holds.
    std::vector<std::int32_t> liveHandles()
    {
        std::vector<std::int32_t> live;
        for (std::int32_t h : made) {
            karstx::KarstHandleTypes kind{};
            if (orvo::com::succeeded(k().QueryHandleType(h, &kind)))
                live.push_back(h);
        }
        return live;
    }

    // One text column of every row of table n (meeting the condition).
    std::vector<std::string> texts(std::int32_t n, const char *name, const QString &where = {})
    {
        return columnValues<std::string>(n, name, where, [&](std::int32_t hsel, std::int32_t r, const char16_t *c) {
            Variant v;
            EXPECT_EQ(k().GetSelectColumn(hsel, r, c, &v), 0);
            return v.textValue().toUtf8();
        });
    }

    // One byte column of every row of table n (meeting the condition).
    std::vector<ByteArray> blobs(std::int32_t n, const char *name, const QString &where = {})
    {
        return columnValues<ByteArray>(n, name, where, [&](std::int32_t hsel, std::int32_t r, const char16_t *c) {
            ByteArray b;
            EXPECT_EQ(k().GetSelectBLOB(hsel, r, c, &b), 0);
            return b;
        });
    }

    // A unique index over the columns, so that an insert into an occupied
    // key is refused by the engine.
    void uniqueIndex(std::int32_t n, const char16_t *name, const char16_t *columns)
    {
        ASSERT_EQ(k().CreateIndex(table(n), name, columns, 1), 0);
    }

    QString engineText(std::int32_t code)
    {
        BStr t;
        EXPECT_EQ(k().RetrieveString(code, &t), 0);
        return QString::fromStdU16String(t.str());
    }

    // The lines of one log entry as the error log writes them.
    static QString entry(const QString &module, const QString &procedure, std::int32_t number)
    {
        return QStringLiteral("Module: ") + module + QStringLiteral("\r\nProc: ") + procedure +
               QStringLiteral("\r\nError No: ") + QString::number(number);
    }

    std::vector<std::int32_t> made;
};

} // namespace writertest
