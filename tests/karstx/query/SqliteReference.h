#pragma once
// SQLite as the reference for the query engine's results: the same rows in
// an in-memory database, results read back as texts.
#include <sqlite3.h>

#include <string>
#include <vector>

namespace sqliteref {

class Reference {
public:
    Reference() { sqlite3_open(":memory:", &db_); }
    ~Reference() { sqlite3_close(db_); }
    Reference(const Reference &) = delete;
    Reference &operator=(const Reference &) = delete;

    // Runs statements; the error text, empty on success.
    std::string exec(const std::string &sql)
    {
        char *error = nullptr;
        std::string text;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
            text = error ? error : "failed";
        sqlite3_free(error);
        return text;
    }
    // Every row of a query, each value as SQLite's text ("NULL" for none).
    std::vector<std::vector<std::string>> rows(const std::string &sql, std::string *error = nullptr)
    {
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            if (error)
                *error = sqlite3_errmsg(db_);
            return out;
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char *t = sqlite3_column_text(st, i);
                row.push_back(t ? reinterpret_cast<const char *>(t) : "NULL");
            }
            out.push_back(row);
        }
        if (rc != SQLITE_DONE && error)
            *error = sqlite3_errmsg(db_);
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3 *db_ = nullptr;
};

} // namespace sqliteref
