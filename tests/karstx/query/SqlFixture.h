#pragma once
// SQL statements run through the engine's statement entry, their rows read
// back as texts, and SQLite's rows of the same statements beside them.
#include <string>
#include <vector>

#include "SelectFixture.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"
#if ORVO_HAVE_SQLITE
#include "SqliteReference.h"
#endif

namespace sqlfixture {

using namespace selectfixture;

class SqlTest : public SelectTest {
protected:
    std::int32_t out = -1;
    std::u16string message;

    std::int32_t sql(const std::u16string &statement)
    {
        char16_t *text = nullptr;
        out = -1;
        std::int32_t rc = ops::ExecuteSQL(hdb, statement.c_str(), &out, &text);
        message = text ? text : u"";
        ops::FreeEngineBuffer(text);
        if (out > 0 && handleRecord(out))
            selects.push_back(out);
        return rc;
    }
    // The rows a statement selects.
    std::vector<std::string> query(const std::u16string &statement)
    {
        EXPECT_EQ(sql(statement), 0) << narrow(statement) << ": " << narrow(message);
        return out > 0 ? rowsOf(out) : std::vector<std::string>{};
    }
#if ORVO_HAVE_SQLITE
    // SQLite's rows of a query, values joined by "|" as rowsOf joins ours.
    static std::vector<std::string> referenceRows(sqliteref::Reference &reference, const std::string &statement)
    {
        std::vector<std::string> rows;
        std::string error;
        for (auto &row : reference.rows(statement, &error)) {
            std::string joined;
            for (std::size_t i = 0; i < row.size(); ++i)
                joined += (i ? "|" : "") + row[i];
            rows.push_back(joined);
        }
        EXPECT_EQ(error, "") << statement;
        return rows;
    }
#endif
    std::int32_t options()
    {
        std::int32_t o = 0;
        EXPECT_EQ(ops::QuerySelectOptions(out, &o), 0);
        return o;
    }
};

} // namespace sqlfixture
