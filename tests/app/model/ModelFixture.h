#pragma once
// A test of the object model: the model's project data installed in the
// store, a fresh project file created through the store and read into
// memory, and helpers that look at the rows through the engine.
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "app/model/CProjectData.h"
#include "app/model/MPirroCodes.h"
#include "app/model/ModelSupport.h"
#include "app/store/CCleanUp.h"
#include "tests/app/store/ProjectDataFixture.h"

namespace modeltest {

using namespace storetest;
using namespace orvo::model;

class ModelTest : public ProjectDataTest {
protected:
    void SetUp() override
    {
        ProjectDataTest::SetUp();
        if (HasFatalFailure())
            return;
        file = path("m.pjd");
        ASSERT_EQ(MDBase::CreateProject(file, 96), 0);
        ASSERT_EQ(P().ReadData(), 0);
    }

    void TearDown() override
    {
        ProjectDataTest::TearDown();
    }

    CProjectData &P() { return Project(); }

    // Closes the project (with its clean-up) and reads it again.
    void reload()
    {
        MDBase::CloseDB();
        P().Clear();
        ASSERT_EQ(MDBase::OpenProject(file), 0);
        ASSERT_EQ(P().ReadData(), 0);
    }

    // Closes the project and opens it again without reading it.
    void reopen()
    {
        MDBase::CloseDB();
        P().Clear();
        ASSERT_EQ(MDBase::OpenProject(file), 0);
    }

    // One text column of every row of table n (meeting the condition).
    std::vector<QString> texts(std::int32_t n, const char *column, const QString &where = {})
    {
        return columnValues<QString>(n, column, where, [&](std::int32_t hsel, std::int32_t r, const char16_t *c) {
            Variant v;
            EXPECT_EQ(k().GetSelectColumn(hsel, r, c, &v), 0);
            return QString::fromStdU16String(v.textValue().str());
        });
    }

    // The one value of a column in the row that meets the condition (-1
    // when there is not exactly one such row).
    std::int64_t value(std::int32_t n, const char *column, const QString &where)
    {
        auto r = rows(n, {column}, where);
        return r.size() == 1 ? r[0][0] : -1;
    }

    // Expects body to raise the model error number with the source.
    template <class F>
    void expectError(F body, std::int32_t number, const char *source)
    {
        try {
            body();
            ADD_FAILURE() << "no error, expected " << number;
        } catch (const ModelError &e) {
            EXPECT_EQ(e.number(), number) << e.description().toStdString();
            EXPECT_EQ(e.source(), QLatin1String(source));
        }
    }

    QString file;
};

} // namespace modeltest
