// SQL statements through ExecuteSQL: the verb dispatcher with its message
// and error texts, INSERT, UPDATE and DELETE, and the table and index
// statements. Every name and value is read into a bounded text: one that
// is too long is refused, never cut or written past.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/base/KarstFormat.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/database/KarstStructure.h"
#include "karstx/core/database/KarstTables.h"
#include "karstx/core/interface/KarstMessages.h"
#include "karstx/core/interface/KarstOperations.h"
#include "karstx/core/interface/KarstTypes.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/rows/KarstDataSets.h"
#include "karstx/core/rows/KarstRows.h"
#include "karstx/query/SelectEngine.h"
#include "karstx/query/SqlStatements.h"
#include "karstx/query/TextReaders.h"

namespace karstx::query {

namespace {

namespace ct = karstx::coltype;

// Gives the plural ending for a row count: 1 gives an empty text and 0 or 2 give "s", so the
// messages read "1 row" but "0 rows".
std::u16string rowsText(std::int32_t n) { return n == 1 ? u"" : u"s"; }

// The rows a statement changed: the handle output, and the message of
// format (the count, its plural ending and the table's name).
std::int32_t reportRows(Statement &st, std::int32_t count, const char16_t *format, const TableHandle *table)
{
    *st.handle = count;
    // The temporary from rowsText lives until the end of this full expression, so its c_str()
    // stays valid for the whole call of succeed. Keeping that pointer in a variable first would
    // leave it dangling.
    return st.succeed(format, count, rowsText(count).c_str(), table->name);
}

// A table of the database by a name that fits.
TableHandle *namedTable(Statement &st, const WString &name)
{
    // The length is checked before the lookup, so a name over kNameLimit never reaches
    // FindOpenTable. An empty name is refused here too, and callers see the same null as for an
    // unknown table.
    if (name.empty() || name.size() > kNameLimit)
        return nullptr;
    TableHandle *t = FindOpenTable(st.db, name.c_str());
    // A record that is found still has to carry the table signature and be of the driver kind.
    // Statements can therefore work only on tables of that kind, and another kind is reported as
    // an invalid table name.
    return t && t->signature == kTableSignature && t->kind == TABLE_KIND_DRIVER ? t : nullptr;
}

// A write lock held to the end of a statement.
struct TableWriteLock {
    // The lock is taken in the constructor and its result kept in rc, so the user of this type
    // must test rc before touching the table. The table record has to outlive this object, because
    // the destructor passes it to ReleaseTableLock.
    TableHandle *table;
    std::int32_t rc;
    explicit TableWriteLock(TableHandle *t) : table(t), rc(AcquireTableLock(t, u'W', u'N')) {}
    ~TableWriteLock()
    {
        // Only a lock that was really obtained is given back. Releasing after a failed acquire
        // would upset a lock count that this object never raised.
        if (rc == DBSUCCESS)
            ReleaseTableLock(table);
    }
};

// The table a statement names first, read, bounded and looked up; with
// the write lock it holds from the lookup to its end when asked.
struct StatementTable {
    // The constructor does all the work and leaves its result in rc, with the failure already
    // recorded through st.fail. A statement therefore returns named.rc as it is, and uses table
    // and after only when rc is zero. The name member keeps the name as it was read, which stays
    // usable after the table itself is gone.
    WString name;
    TableHandle *table = nullptr;
    const char16_t *after = nullptr; // the text after the name
    std::int32_t rc = DBSUCCESS;
    bool locked = false;
    StatementTable(Statement &st, bool lock, char16_t terminator = u' ')
    {
        // The terminator is a blank for most statements. DROP INDEX passes a dot, so that in "T.I"
        // the reading of the table name stops before the index name.
        after = ReadWord(st.text, name, terminator, kReadRoom);
        table = namedTable(st, name);
        // Three outcomes are kept apart: no such table, a lock that was refused, and success. The
        // member locked becomes true only on the last path and only when a lock was asked for, so
        // the destructor never releases a lock that was not obtained.
        if (!table)
            rc = st.fail(DBERR_INVALID_TABLE_NAME, st.text);
        else if (lock && (rc = AcquireTableLock(table, u'W', u'N')))
            st.fail(rc, st.text);
        else
            locked = lock;
    }
    ~StatementTable()
    {
        if (locked)
            ReleaseTableLock(table);
    }
    // A copy would hold the same lock and release it a second time in its destructor, so copying
    // is ruled out.
    StatementTable(const StatementTable &) = delete;
    StatementTable &operator=(const StatementTable &) = delete;
};

using ExpressionToken = HandleToken<ops::FreeExpression>;

// The first comparison of a condition whose value is a column of the table
// (or its row id), or null. The condition reader would take such a value as
// a constant and test the wrong rows, so these are refused.
const char16_t *columnComparisonAt(TableHandle *table, const char16_t *p)
{
    // Each round reads one comparison and then the logical word behind it. With "(A = 5) and B =
    // C" the first round passes the parenthesis, sees a value that starts with a digit, and skips
    // ")" and "and". The second round finds that C is a column and returns the position of "B =
    // C".
    for (;;) {
        p = SkipWhiteSpace(p);
        while (*p == u'(' || *p == u')')
            p = SkipWhiteSpace(p + 1);
        if (!*p)
            return nullptr;
        // The start of the comparison is remembered, not the start of the value, because this
        // pointer is what parseSqlWhere turns into the error position.
        const char16_t *at = p;
        WString qualifier, column, opText, value;
        p = SkipWhiteSpace(ReadComparisonOperator(ParseQualifiedColumnName(p, qualifier, column), opText));
        const char16_t *valueAt = p;
        // A list operator takes a whole list of values, so it needs its own reader. Reading only
        // one value would leave the rest of the list to be taken for the next logical word.
        p = IsListOperator(LookupCompareOperator(opText.c_str())) ? ReadValueListText(p, value)
                                                                : ReadValueText(p, value);
        // The first character decides: a quote, a brace, a sign or a digit begins a constant. Any
        // other value that is not empty is looked up as a possible column name.
        bool constant = *valueAt == u'\'' || *valueAt == u'{' || *valueAt == u'-' || *valueAt == u'+' ||
                        (*valueAt >= u'0' && *valueAt <= u'9');
        if (!constant && !value.empty()) {
            WString otherTable, other;
            ParseQualifiedColumnName(valueAt, otherTable, other);
            // A value counts as this table's column when it has no qualifier or when its qualifier
            // equals the table's name without regard to case. For table T both "F2" and "t.F2" are
            // looked up, while "X.F2" is left to the condition reader.
            bool ours = otherTable.empty() || (otherTable.size() <= kNameLimit && CompareNoCase(otherTable.c_str(), table->name) == 0);
            if (ours && other.size() <= kNameLimit && (FindTableColumn(table, other.c_str()) || IsRowIdName(other.c_str())))
                return at;
        }
        p = SkipWhiteSpace(p);
        while (*p == u')')
            p = SkipWhiteSpace(p + 1);
        // The logical word is passed over without being checked here, since the condition reader
        // sees the same text later. This scan needs only to reach the blank after the word, and
        // the end of the text means that no comparison follows.
        while (*p && *p != u' ')
            ++p; // the logical operator
        if (!*p)
            return nullptr;
        ++p;
    }
}

// The WHERE clause of UPDATE and DELETE: "current of" a cursor, or a condition.
std::int32_t parseSqlWhere(Statement &st, TableHandle *table, const char16_t *p, ExpressionToken &expression)
{
    // On success the handle of the new condition is left in the caller's expression token, which
    // then owns it. Failures found in the text are recorded with the position of the word that
    // caused them.
    p = SkipWhiteSpace(p);
    WString word;
    const char16_t *after = ReadToken(p, word, u" \r\n\t", kReadRoom);
    if (sameWord(word, u"current")) {
        const char16_t *ofAt = after;
        after = ReadToken(after, word, u" \r\n\t", kReadRoom);
        if (!sameWord(word, u"of"))
            return st.fail(DBERR_SQL_OF_EXPECTED, ofAt);
        const char16_t *nameAt = after;
        ReadToken(after, word, u" \r\n\t", kReadRoom);
        // The cursor name is bounded before the lookup. The cursor must also be based on the very
        // table the statement names, because its row id would point at an unrelated row in another
        // table.
        SelectHandle *cursor = word.size() <= kNameLimit ? FindCursor(st.db, word.c_str()) : nullptr;
        if (!cursor || cursor->baseTable != table)
            return st.fail(DBERR_INVALID_CURSOR_NAME, nameAt);
        std::int32_t rowId = 0;
        if (std::int32_t rc = ops::QuerySelectRowId(handleOf(cursor), 0, &rowId))
            return st.fail(rc, nameAt);
        // The cursor's current row becomes an ordinary condition on the row id, so the same update
        // and delete calls serve both forms of WHERE. For row 42 the text is "_RowId_ = 42". The
        // digits are widened one by one, which is exact because decimal digits are ASCII.
        std::u16string condition = u"_RowId_ = ";
        for (char c : std::to_string(rowId))
            condition += static_cast<char16_t>(c);
        return ops::QuickExpression(handleOf(table), condition.c_str(), &expression.h);
    }
    // This check has to come before QuickExpression. Once the condition is built, a column name on
    // the right side can no longer be told from a constant text.
    if (const char16_t *at = columnComparisonAt(table, p))
        return st.fail(DBERR_SQL_UNSUPPORTED_SYNTAX, at);
    if (std::int32_t rc = ops::QuickExpression(handleOf(table), p, &expression.h))
        return st.fail(rc, p);
    return DBSUCCESS;
}

// A statement without WHERE still needs a condition handle for the row operations, so the
// condition "All" is built for it.
std::int32_t everyRow(TableHandle *table, ExpressionToken &expression)
{
    return ops::QuickExpression(handleOf(table), u"All", &expression.h);
}

// Types whose values must come from a column of exactly the same type. suitsTarget also requires
// the target to be at least as wide for them.
bool fixedText(std::uint32_t t)
{
    return t == ct::CT_CHAR || t == ct::CT_LONGVARCHAR || t == ct::CT_DATE || t == ct::CT_TIME ||
           t == ct::CT_TIMESTAMP || t == ct::CT_BINARY || t == ct::CT_BOOLEAN || t == ct::CT_LONGVARBINARY ||
           t == ct::CT_VARCHAR;
}

// Types that convert among one another as numbers. Adding a type here lets INSERT ... SELECT mix
// it with all the others in this list.
bool numberLike(std::uint32_t t)
{
    return t == ct::CT_NUMERIC || t == ct::CT_TINYINT || t == ct::CT_SMALLINT || t == ct::CT_INTEGER ||
           t == ct::CT_FLOAT || t == ct::CT_REAL || t == ct::CT_COUNTER || t == ct::CT_BYTE || t == ct::CT_WORD ||
           t == ct::CT_DWORD || t == ct::CT_UPDATECOUNT || t == ct::CT_DECIMAL || t == ct::CT_LONGINT ||
           t == ct::CT_QWORD;
}

// Whether a selected column may go into a target column.
bool suitsTarget(const TableColumn *target, const ops::ColumnInfo &selected)
{
    std::uint32_t t = target->type, s = static_cast<std::uint32_t>(selected.type);
    bool widths = target->width >= static_cast<std::uint32_t>(selected.width);
    // A CT_CHAR target of width 20 accepts a CT_CHAR column of width 20 but refuses one of width
    // 30. It also refuses a CT_VARCHAR column of any width, since the types differ.
    if (fixedText(t))
        return t == s && widths;
    if (numberLike(t)) {
        // Width matters between numbers only when both sides are CT_NUMERIC or CT_DECIMAL. A
        // CT_NUMERIC target fed from CT_INTEGER is accepted whatever the widths are, and a value
        // that cannot be stored is then refused by StoreColumnString.
        bool texts = (t == ct::CT_NUMERIC || t == ct::CT_DECIMAL) && (s == ct::CT_NUMERIC || s == ct::CT_DECIMAL);
        return numberLike(s) && (!texts || widths);
    }
    // A target type in neither group accepts any selected column at this point. Whether a value
    // can really be converted shows only when the row is filled.
    return true;
}

// Fills the data set from results row r: every selected column as the text
// a select gives, stored as a data-set string (64-bit values exact).
std::int32_t fillFromResults(DataSetHandle *ds, std::int32_t hds, std::int32_t hselect, std::int32_t r,
                             const std::vector<std::int32_t> &targets)
{
    // The data set is reused for every row, so it is cleared first. Otherwise a row could carry
    // over values from the one before it.
    if (std::int32_t rc = ops::ClearDS(hds))
        return rc;
    std::vector<char16_t> text(4097);
    for (std::size_t j = 0; j < targets.size(); ++j) {
        // The buffer is wiped before every column because the length test below looks at one fixed
        // place. A leftover character from an earlier, longer value would be taken for an overlong
        // one.
        std::fill(text.begin(), text.end(), 0);
        char16_t name[16];
        // Columns of the select are addressed by position, counted from 1: the first target, j =
        // 0, reads "#1". This works for expressions and for duplicate names as well. The longest
        // 32-bit number needs 12 characters with the mark and the terminator, so 16 are enough.
        FormatWide(name, u"#%d", static_cast<std::int32_t>(j + 1));
        if (std::int32_t rc = ops::GetSelectColumnString(hselect, r, name, 0, text.data(), 4096))
            return rc;
        // A text of 4095 characters fills places 0 to 4094 and passes. One more character reaches
        // place 4095, and the value is refused.
        if (text[4095])
            return DBERR_VALUE_DOES_NOT_FIT;
        if (std::int32_t rc = StoreColumnString(ds, targets[j], text.data()))
            return rc;
    }
    return DBSUCCESS;
}

// INSERT ... SELECT: the select's rows into the targets. Every row is
// converted once before any goes in, so a refused value leaves nothing
// behind; the rows then go through the caller's running transaction, or a
// transaction of the statement's own that only they belong to.
std::int32_t insertSelected(Statement &st, TableHandle *table, std::int32_t hds, const std::vector<std::int32_t> &targets,
                            const char16_t *selectText)
{
    // The last closing parenthesis of the text ends the INSERT, so those inside the select stay
    // part of it. In "F1 from X where (F2 = 1))" only the final one is cut off.
    const char16_t *close = nullptr;
    for (const char16_t *q = selectText; *q; ++q)
        if (*q == u')')
            close = q;
    if (!close)
        return st.fail(DBERR_SQL_CLOSE_PAREN_EXPECTED, selectText);
    WString text(selectText, static_cast<std::size_t>(close - selectText));
    std::int32_t running = 0;
    ops::ActiveTransaction(st.hdb, &running);
    // The shortcut is taken only without a running transaction. With one, the rows go through the
    // local path below, so that they belong to that transaction.
    if ((st.db->flags & DBF_REMOTE) && !running) {
        // The server copies the rows itself.
        auto *ds = static_cast<DataSetHandle *>(handleRecord(hds));
        std::vector<std::u16string> names;
        // The targets are positions in the local data set, so they are turned into column names
        // before the request is made.
        for (std::int32_t position : targets)
            names.emplace_back(ds->columns[position].column->name);
        std::int32_t offset = 0, rows = 0;
        if (std::int32_t rc = remote::RemoteInsertSelect(table, names, text.c_str(), &offset, &rows))
            return st.fail(rc, selectText);
        return reportRows(st, rows, u"%d row%s inserted into table [%s]", table);
    }
    // The select runs as a statement of its own on the same database. Its result handle is written
    // straight into the token, which is declared before the call so that every later return gives
    // the handle up. The string text must stay alive during the call because inner.text points
    // into it.
    Statement inner;
    inner.db = st.db;
    inner.hdb = st.hdb;
    inner.text = text.c_str();
    HandleToken<ops::FreeSelect> select;
    inner.handle = &select.h;
    std::int32_t rc = SqlSelect(0, inner);
    std::int32_t hselect = select.h;
    // The inner offset counts from the start of the copied text, and that copy begins at
    // selectText. Adding the two gives the matching place in the full statement.
    if (rc)
        return st.fail(rc, selectText + inner.offset);
    std::int32_t rows = 0, columns = 0;
    if ((rc = ops::QuerySelectCount(hselect, &rows, &columns)))
        return st.fail(rc, selectText);
    // Both directions of a mismatch are refused, with a code for each. Three selected columns for
    // two targets give the insert count code, and two for three targets give the select code.
    // After this check the index j is valid for both targets and infos.
    if (static_cast<std::size_t>(columns) != targets.size())
        return st.fail(columns > static_cast<std::int32_t>(targets.size()) ? DBERR_SQL_INSERT_COUNT_MISMATCH
                                                                           : DBERR_SQL_SELECT_MISMATCH,
                       selectText);
    // At least one element is kept, so data() has real storage even when the column count is zero.
    std::vector<ops::ColumnInfo> infos(static_cast<std::size_t>(columns ? columns : 1));
    std::int32_t n = columns;
    if ((rc = EnumSelectColumnRecords(hselect, infos.data(), &n)))
        return st.fail(rc, selectText);
    auto *ds = static_cast<DataSetHandle *>(handleRecord(hds));
    // Types are compared once, before any row is read, so an unsuitable select fails even when it
    // returns no rows.
    for (std::size_t j = 0; j < targets.size(); ++j)
        if (!suitsTarget(ds->columns[targets[j]].column, infos[j]))
            return st.fail(DBERR_SQL_INSERT_TYPE_MISMATCH, selectText);
    // A trial run that only fills the data set and inserts nothing. It costs a second conversion
    // of every row, but a value that does not fit in the last row is found before the first row is
    // written.
    for (std::int32_t r = 0; r < rows; ++r)
        if ((rc = fillFromResults(ds, hds, hselect, r, targets)))
            return st.fail(rc, selectText);
    // The variable own stays 0 when the caller already has a transaction. The block after the loop
    // then neither commits nor rolls back, and the caller keeps that decision.
    std::int32_t own = 0;
    if (!running && (rc = ops::StartTransaction(st.hdb, u"", &own)))
        return st.fail(rc, selectText);
    // The loop stops at the first failure and keeps its code in rc, which decides between rollback
    // and commit below.
    for (std::int32_t r = 0; r < rows && rc == DBSUCCESS; ++r)
        if ((rc = fillFromResults(ds, hds, hselect, r, targets)) == DBSUCCESS)
            rc = ops::InsertRow(hds);
    if (own) {
        std::int32_t end = rc ? ops::Rollback(own) : ops::Commit(own);
        // The first failure wins: the result of ending the transaction is reported only when the
        // inserts themselves succeeded. A failed commit is therefore still reported.
        rc = rc ? rc : end;
    }
    if (rc)
        return st.fail(rc, selectText);
    return reportRows(st, rows, u"%d row%s inserted into table [%s]", table);
}

// INSERT: "into" table ["(" columns ")"] then "values" "(" values ")" or
// "default" "values".
std::int32_t sqlInsert(Statement &st)
{
    // The table is locked before its data set is made. Since named is declared first it is
    // destroyed last, so the data set is given up while the lock is still held.
    StatementTable named(st, true);
    if (named.rc)
        return named.rc;
    TableHandle *table = named.table;
    const char16_t *p = named.after;
    HandleToken<ops::FreeDS> dataSet;
    if (std::int32_t rc = ops::CreateDS(handleOf(table), &dataSet.h))
        return st.fail(rc, p);
    std::int32_t hds = dataSet.h;
    auto *ds = static_cast<DataSetHandle *>(handleRecord(hds));
    // Defaults go in before any value is stored. With three targets and "values (1, 2)" the third
    // column keeps its default, and "default values" inserts the row just as it stands here.
    if (std::int32_t rc = SetDSDefaults(hds, 0))
        return st.fail(rc, p);
    // Positions of columns in the data set, in the order the statement names them. The first value
    // goes to targets[0], wherever that column lies in the table.
    std::vector<std::int32_t> targets;
    p = SkipWhiteSpace(p);
    if (*p == u'(') {
        ++p;
        while (*p && *p != u')') {
            p = SkipWhiteSpace(p);
            const char16_t *itemAt = p;
            WString column;
            // A bracketed name may contain commas or parentheses, so it is read by ReadWord. A
            // bare name ends at the next comma or closing parenthesis.
            if (*p == u'[') {
                p = ReadWord(p, column, u',', kReadRoom);
            } else {
                while (*p && *p != u',' && *p != u')')
                    column.push_back(*p++);
            }
            // A name that is empty or too long gets -1 without a lookup, so all three kinds of bad
            // name end in the same error at the start of the item.
            std::int32_t position = column.size() <= kNameLimit && !column.empty()
                                        ? FindDSColumn(ds, column.c_str())
                                        : -1;
            if (position < 0)
                return st.fail(DBERR_INVALID_COL_NAME, itemAt);
            targets.push_back(position);
            while (*p && (IsWhiteSpace(*p) || *p == u','))
                ++p;
        }
    } else {
        // Without a column list the values belong to all columns in data set order.
        for (std::int32_t i = 0; i < ds->columnCount; ++i)
            targets.push_back(i);
    }
    while (*p && (IsWhiteSpace(*p) || *p == u')'))
        ++p;
    WString keyword;
    const char16_t *keywordAt = p;
    p = ReadToken(p, keyword, u" (", kReadRoom);
    if (sameWord(keyword, u"default")) {
        WString values;
        const char16_t *valuesAt = p;
        p = ReadToken(p, values, u" \r\n\t", kReadRoom);
        if (!sameWord(values, u"values"))
            return st.fail(DBERR_SQL_UNSUPPORTED_SYNTAX, valuesAt);
    } else if (sameWord(keyword, u"values")) {
        // ReadToken stopped at "(" or past blanks before it.
        p = SkipWhiteSpace(p);
        if (*p == u'(')
            ++p;
        p = SkipWhiteSpace(p);
        if (*p != u')') {
            WString first;
            // One word is read ahead to tell a select from a list of values. The result goes to
            // selectText and p stays where it was, so the value loop can start again at the same
            // word. For a select, the text passed on begins after the verb, as the dispatcher also
            // hands it to SqlSelect.
            const char16_t *selectText = ReadWord(p, first, u' ', kReadRoom);
            if (sameWord(first, u"select"))
                return insertSelected(st, table, hds, targets, selectText);
        }
        // The loop ends at the closing parenthesis or when the targets run out. With two targets
        // and "values (1, 2, 3)" it stops before the 3, and the check after the loop refuses the
        // statement because that is no closing parenthesis.
        for (std::size_t i = 0; i < targets.size() && *p && *p != u')'; ++i) {
            const char16_t *valueAt = p;
            WString value;
            if (*p == u'\'') {
                p = ReadQuotedValue(p, value, kReadRoom);
            } else {
                while (*p && *p != u' ' && *p != u',' && *p != u')')
                    value.push_back(*p++);
            }
            if (value.size() > kInsertValueLimit)
                return st.fail(DBERR_VALUE_DOES_NOT_FIT, valueAt);
            // File contents come in through the file API only, and no value
            // is an address in the engine's memory.
            if (value.rfind(u"##", 0) == 0 || IsAddressValueText(value.c_str()))
                return st.fail(DBERR_NOT_SUPPORTED, valueAt);
            if (std::int32_t rc = StoreColumnString(ds, targets[i], value.c_str()))
                return st.fail(rc, valueAt);
            // What separates two values is skipped in a fixed order: blanks, commas, blanks, then
            // line ends. After the 1 in "1, 2" this passes the comma and one blank and stops at
            // the 2.
            for (const char16_t *run : {u" ", u",", u" ", u"\r\n"})
                while (*p && std::u16string_view(run).find(*p) != std::u16string_view::npos)
                    ++p;
        }
        if (*p != u')')
            return st.fail(DBERR_SQL_CLOSE_PAREN_EXPECTED, p);
    } else {
        if (*SkipWhiteSpace(p) != u')')
            return st.fail(DBERR_SQL_CLOSE_PAREN_EXPECTED, keywordAt);
    }
    if (std::int32_t rc = ops::InsertRow(hds))
        return st.fail(rc, p);
    // The handle output is 1 for a plain table. If the table has a counter column, it is the
    // counter value of the new row instead.
    std::int32_t out = 1;
    if (TableColumn *counter = table->counterColumn) {
        std::uint32_t value = 0;
        std::int32_t position = FindDSColumn(ds, counter->name);
        if (position >= 0) {
            // The value is read from the row buffer after InsertRow. Copying the four bytes avoids
            // reading a number through a pointer that may not be aligned for it.
            std::memcpy(&value, ds->rowBuffer + ds->columns[position].offset, 4);
            out = static_cast<std::int32_t>(value);
        }
    }
    *st.handle = out;
    return st.succeed(u"%d row%s inserted into table [%s]", 1, u"", table->name);
}

// The value of one assignment, quoted or bare.
const char16_t *readAssignedValue(const char16_t *p, WString &value)
{
    // Shared by the arithmetic forms "F1 += 5" and "F1 = F1 + 5". A bare value ends at white
    // space, a comma or the end of the text, and the returned pointer stands on that character so
    // that sqlUpdate can see the comma.
    p = SkipWhiteSpace(p);
    if (*p == u'\'')
        return ReadQuotedValue(p, value, kReadRoom);
    value.clear();
    while (*p && *p != u' ' && *p != u',' && *p != u'\r' && *p != u'\n' && *p != u'\t')
        value.push_back(*p++);
    return p;
}

std::int32_t arithmeticAction(char16_t op, const WString &value)
{
    // A decimal point in the value selects the real-number action, but only for multiplication and
    // division. So "* 1.5" gives UPDATE_FMUL and "* 2" gives UPDATE_MUL, while "+ 1.5" stays
    // UPDATE_ADD.
    bool real = value.find(u'.') != WString::npos;
    switch (op) {
    case u'+': return UPDATE_ADD;
    case u'-': return UPDATE_SUB;
    case u'*': return real ? UPDATE_FMUL : UPDATE_MUL;
    default: return real ? UPDATE_FDIV : UPDATE_DIV;
    }
}

bool isArithmetic(char16_t c) { return c == u'+' || c == u'-' || c == u'*' || c == u'/'; }

// One assignment of UPDATE into the block.
std::int32_t readAssignment(Statement &st, const char16_t *&p, ExpressionHandle *block)
{
    // The text pointer p is a reference: on success it stands behind the assignment, which is
    // where sqlUpdate looks for a comma, WHERE or another assignment. Failures are already
    // recorded through st.fail, so the caller only passes the code on.
    p = SkipWhiteSpace(p);
    const char16_t *columnAt = p;
    WString name;
    // The operator characters end a column name as well as blanks do, so "F1=5" and "F1+=5" need
    // no space. A delimited name takes the other reader because it may contain such characters
    // itself.
    if (*p == u'[' || *p == u'"')
        p = ReadToken(p, name, u" =+-*/\t", kReadRoom);
    else
        p = ExtractToken(p, name, u" \r\n\t", u" =+-*/\t", kReadRoom);
    p = SkipWhiteSpace(p);
    TableColumn *column = name.size() <= kNameLimit && !name.empty() ? FindTableColumn(block->table, name.c_str())
                                                                       : nullptr;
    if (!column)
        return st.fail(DBERR_INVALID_COL_NAME, columnAt);
    std::int32_t action = UPDATE_SET;
    WString value;
    const char16_t *valueAt = p;
    // The short form is tested before the plain equal sign. For "F1 *= 1.5" the operator is "*",
    // the value "1.5" and the action UPDATE_FMUL.
    if (isArithmetic(p[0]) && p[1] == u'=') {
        char16_t op = p[0];
        valueAt = SkipWhiteSpace(p + 2);
        p = readAssignedValue(p + 2, value);
        action = arithmeticAction(op, value);
    } else if (p[0] != u'=') {
        return st.fail(DBERR_SQL_EQUAL_SIGN_EXPECTED, p);
    } else {
        p = SkipWhiteSpace(p + 1);
        valueAt = p;
        if (*p == u'\'') {
            p = ReadQuotedValue(p, value, kReadRoom);
        } else if (*p == u'[') {
            // Text in brackets is taken literally up to the closing bracket and stays an
            // UPDATE_SET. Neither the function names nor the arithmetic below are tried on it.
            ++p;
            while (*p && *p != u']')
                value.push_back(*p++);
            if (*p == u']')
                ++p;
        } else {
            WString word;
            p = ExtractToken(p, word, u"[ ", u" \r\n\t(,", kReadRoom);
            std::uint32_t type = column->type;
            // The word "current" is special only for date, time and timestamp columns. In a column
            // of another type it goes on as an ordinary bare value.
            bool dated = type == ct::CT_DATE || type == ct::CT_TIME || type == ct::CT_TIMESTAMP;
            if (sameWord(word, u"current") && dated) {
                const char16_t *kindAt = SkipWhiteSpace(p);
                WString kind;
                p = ExtractToken(kindAt, kind, u" ", u" \r\n\t(,", kReadRoom);
                // The second word must match the column's type: a date column takes only "current
                // date" and a timestamp column only "current timestamp". The error code names the
                // word that was expected.
                const char16_t *wanted = type == ct::CT_DATE ? u"date" : type == ct::CT_TIME ? u"time" : u"timestamp";
                if (!sameWord(kind, wanted))
                    return st.fail(type == ct::CT_DATE   ? DBERR_SQL_DATE_EXPECTED
                                   : type == ct::CT_TIME ? DBERR_SQL_TIME_EXPECTED
                                                         : DBERR_SQL_TIMESTAMP_EXPECTED,
                                   kindAt);
                char16_t now[64] = {};
                std::int32_t timeType = type == ct::CT_DATE ? 1 : type == ct::CT_TIME ? 2 : 3;
                if (std::int32_t rc = ops::ConvertTime(0, timeType, now, 64))
                    return st.fail(rc, kindAt);
                // The current time replaces the word as text and then follows the same path as a
                // value written in the statement.
                word = now;
            } else if (!word.empty() && word[0] == u'{') {
                // A date or time escape runs to its closing brace.
                const char16_t *start = valueAt;
                while (*p && *p != u'}')
                    ++p;
                if (*p == u'}')
                    ++p;
                // ExtractToken stops at the first blank or comma, which would cut an escape short.
                // The word is therefore taken again from valueAt through the closing brace, or to
                // the end of the text if there is none.
                word.assign(start, static_cast<std::size_t>(p - start));
            }
            // The character after the word decides what it was: an opening parenthesis makes it a
            // function name, an operator after the column's own name makes it arithmetic, and
            // anything else leaves it a plain value.
            const char16_t *next = SkipWhiteSpace(p);
            if (*next == u'(') {
                static const struct {
                    const char16_t *name;
                    std::int32_t action;
                    bool quoted;
                } kFunctions[] = {{u"chg", UPDATE_CHG, true}, {u"lwr", UPDATE_LWR, false}, {u"upr", UPDATE_UPR, false},
                                  {u"sbit", UPDATE_SBIT, true}, {u"rbit", UPDATE_RBIT, true}};
                // Zero marks a function that was not found, so an entry of the table above must
                // not have an action with the value 0.
                action = 0;
                bool quoted = false;
                for (const auto &f : kFunctions)
                    if (sameWord(word, f.name)) {
                        action = f.action;
                        quoted = f.quoted;
                    }
                if (!action)
                    return st.fail(DBERR_SQL_INVALID_UPDATE_FN, valueAt);
                p = SkipWhiteSpace(next + 1);
                if (quoted) {
                    valueAt = p;
                    p = ReadQuotedValue(p, value, kReadRoom);
                } else {
                    while (*p && *p != u')')
                        ++p;
                }
                p = SkipWhiteSpace(p);
                if (*p == u')')
                    ++p;
            } else if (isArithmetic(*next) && CompareNoCase(word.c_str(), column->name) == 0) {
                char16_t op = *next;
                p = next + 1;
                if (*p == u'=')
                    ++p;
                valueAt = SkipWhiteSpace(p);
                p = readAssignedValue(p, value);
                action = arithmeticAction(op, value);
            } else {
                value = word;
            }
        }
    }
    // The checks stand after all branches, so quoted, bare, bracketed and function values meet the
    // same limit. Nothing reaches the update block before both have passed.
    if (value.size() > kUpdateValueLimit)
        return st.fail(DBERR_VALUE_DOES_NOT_FIT, valueAt);
    if (IsAddressValueText(value.c_str()))
        return st.fail(DBERR_NOT_SUPPORTED, valueAt);
    // UPDATE_LWR and UPDATE_UPR work on the column's own content, so they are given an empty text
    // instead of a value.
    bool takesValue = action != UPDATE_LWR && action != UPDATE_UPR;
    if (std::int32_t rc = AddUpdateActionText(block, column->name, action, takesValue ? value.c_str() : u""))
        return st.fail(rc, valueAt);
    return DBSUCCESS;
}

// UPDATE: table "set" assignments ["where" condition | "where current of" cursor].
std::int32_t sqlUpdate(Statement &st)
{
    // The write lock is held from here through UpdateRows. The update block and the condition are
    // declared later and so are destroyed before the lock is released.
    StatementTable named(st, true);
    if (named.rc)
        return named.rc;
    TableHandle *table = named.table;
    const char16_t *p = named.after;
    const char16_t *setAt = p;
    WString word;
    p = ReadToken(p, word, u" .,\r\n\t)", kReadRoom);
    if (!sameWord(word, u"set"))
        return st.fail(DBERR_SQL_SET_EXPECTED, setAt);
    HandleToken<ops::FreeUpdateBlk> updateBlock;
    if (std::int32_t rc = ops::CreateUpdateBlk(handleOf(table), &updateBlock.h))
        return st.fail(rc, p);
    std::int32_t hub = updateBlock.h;
    void *record = nullptr;
    // AddUpdateActionText needs the record behind the handle, so the handle is resolved once here.
    // The record is owned by updateBlock and must not be used after that token is gone.
    if (std::int32_t rc = checkUpdateBlock(hub, &record))
        return st.fail(rc, p);
    auto *block = static_cast<ExpressionHandle *>(record);
    const char16_t *where = nullptr;
    for (;;) {
        if (std::int32_t rc = readAssignment(st, p, block))
            return rc;
        p = SkipWhiteSpace(p);
        if (*p == u',') {
            p = SkipWhiteSpace(p + 1);
            continue;
        }
        if (!*p)
            break;
        const char16_t *wordAt = p;
        // The word is read with a separate pointer because it may turn out to be a column name.
        // Only WHERE uses the new position, and otherwise p goes back to the start of the word.
        const char16_t *after = ReadToken(p, word, u" \r\n\t", kReadRoom);
        if (sameWord(word, u"where")) {
            where = after;
            break;
        }
        p = wordAt; // the word begins the next assignment
    }
    ExpressionToken expression;
    // The whole SET list has been read before the condition is built, and no row is touched until
    // both have succeeded.
    std::int32_t rc = where ? parseSqlWhere(st, table, where, expression) : everyRow(table, expression);
    if (rc)
        return rc;
    std::int32_t count = 0;
    if ((rc = ops::UpdateRows(hub, expression.h, nullptr, &count)))
        return st.fail(rc, where ? where : p);
    return reportRows(st, count, u"%d row%s of table [%s] updated", table);
}

// DELETE: "from" table ["where" condition | "where current of" cursor].
std::int32_t sqlDelete(Statement &st)
{
    StatementTable named(st, true);
    if (named.rc)
        return named.rc;
    TableHandle *table = named.table;
    const char16_t *p = named.after;
    const char16_t *wordAt = p;
    WString word;
    p = ReadWord(p, word, u' ', kReadRoom);
    ExpressionToken expression;
    std::int32_t rc = DBSUCCESS;
    // An empty word means the statement ended after the table name, and then every row is deleted.
    // Any other word than WHERE is refused, so a misspelled WHERE cannot turn into a delete of the
    // whole table.
    if (word.empty())
        rc = everyRow(table, expression);
    else if (sameWord(word, u"where"))
        rc = parseSqlWhere(st, table, p, expression);
    else
        return st.fail(DBERR_SQL_WHERE_EXPECTED, wordAt);
    if (rc)
        return rc;
    std::int32_t count = 0;
    if ((rc = ops::DeleteRows(handleOf(table), expression.h, &count)))
        return st.fail(rc, p);
    return reportRows(st, count, u"%d row%s deleted from table [%s]", table);
}

// A statement of one operation on a named table: "Table [name]
// successfully <done>", or the operation's failure at failAt of the text
// (0 the name, 1 the words after it).
std::int32_t tableOperation(Statement &st, bool lock, std::int32_t (*operation)(std::int32_t, std::int32_t),
                            const char16_t *done, int failAt)
{
    StatementTable named(st, lock);
    if (named.rc)
        return named.rc;
    // The message below uses the name read from the statement, not the one in the table record.
    // After a drop the record may no longer be there to read.
    if (std::int32_t rc = operation(handleOf(named.table), 0))
        return st.fail(rc, failAt ? named.after : st.text);
    return st.succeed(u"Table [%s] successfully %s", named.name.c_str(), done);
}

// No lock is taken for a drop. The destructor of StatementTable would otherwise release a lock on
// a table that has just been removed.
std::int32_t sqlDropTable(Statement &st) { return tableOperation(st, false, ops::DropTable, u"dropped", 0); }

std::int32_t sqlPackTable(Statement &st) { return tableOperation(st, true, ops::PackTable, u"packed", 1); }

// SORT TABLE name [case] [direction] [pack] ... ["on" columns]: a word
// that belongs to no group fails at once.
std::int32_t sqlSortTable(Statement &st)
{
    // The lock is left out here and taken only after the option words have been read, so a
    // statement with a bad word fails without ever locking the table.
    StatementTable named(st, false);
    if (named.rc)
        return named.rc;
    TableHandle *table = named.table;
    const char16_t *p = named.after;
    const WString &name = named.name;
    std::int32_t options = TBSORT_DESCENDING;
    const char16_t *columns = nullptr;
    for (;;) {
        p = SkipWhiteSpace(p);
        if (!*p)
            break;
        const char16_t *wordAt = p;
        WString word;
        p = ReadToken(p, word, u" \r\n\t", kReadRoom);
        // The word "on" ends the options, and all text behind it is handed over as the column
        // list. Options must therefore stand before it. Without "on" the pointer stays null, and
        // SortTable gets no columns.
        if (sameWord(word, u"on")) {
            columns = p;
            break;
        }
        // Later words override earlier ones, since each either sets or clears its bit: "asc desc"
        // ends as descending.
        if (sameWord(word, u"insensitive") || sameWord(word, u"case-insensitive"))
            options |= 2;
        else if (sameWord(word, u"sensitive") || sameWord(word, u"case-sensitive"))
            options &= ~2;
        else if (sameWord(word, u"ascending") || sameWord(word, u"asc"))
            options &= ~TBSORT_DESCENDING;
        else if (sameWord(word, u"descending") || sameWord(word, u"desc"))
            options |= TBSORT_DESCENDING;
        else if (sameWord(word, u"pack"))
            options &= ~TBSORT_NOPACK;
        else if (sameWord(word, u"nopack"))
            options |= TBSORT_NOPACK;
        else
            return st.fail(DBERR_SQL_UNEXPECTED_TOKEN, wordAt);
    }
    TableWriteLock lock(table);
    if (lock.rc)
        return st.fail(lock.rc, st.text);
    if (std::int32_t rc = ops::SortTable(handleOf(table), columns, options))
        return st.fail(rc, columns ? columns : p);
    return st.succeed(u"Table [%s] successfully sorted", name.c_str());
}

// CREATE TABLE name "(" specification ")", nested parentheses counted; with
// temporary the table lives as long as the database is open.
std::int32_t createTable(Statement &st, const char16_t *p, bool temporary)
{
    WString name;
    p = ReadWord(p, name, u' ', kReadRoom);
    if (name.empty() || name.size() > kNameLimit)
        return st.fail(DBERR_INVALID_TABLE_NAME, p);
    p = SkipWhiteSpace(p);
    if (*p != u'(')
        return st.fail(DBERR_SQL_OPEN_PAREN_EXPECTED, p);
    const char16_t *open = p;
    std::size_t length = 0;
    // The call runs without an output text and only measures the length between the outer
    // parentheses. For "(F1 char(5))" the length is 10 and the specification is "F1 char(5)",
    // inner parentheses included.
    ReadParenthesized(p, nullptr, length);
    WString specification(open + 1, length);
    std::int32_t h = 0;
    if (std::int32_t rc = ops::CreateTable(st.hdb, name.c_str(), specification.c_str(),
                                          temporary ? TBLF_TEMPORARY : 0, &h))
        return st.fail(rc, open);
    *st.handle = h;
    // The success message prefers the name in the new table's record to the one typed. If the
    // handle cannot be resolved, the typed name is used.
    TableHandle *table = static_cast<TableHandle *>(handleRecord(h));
    return st.succeed(temporary ? u"Temporary table [%s] successfully created" : u"Table [%s] successfully created",
               table ? table->name : name.c_str());
}

std::int32_t sqlCreateTable(Statement &st) { return createTable(st, st.text, false); }

std::int32_t sqlCreateTemporaryTable(Statement &st)
{
    WString word;
    // The dispatcher has consumed only "create temporary", so the word "table" still stands at the
    // front and must be read off before the name.
    const char16_t *p = ReadWord(st.text, word, u' ', kReadRoom);
    if (!sameWord(word, u"table"))
        return st.fail(DBERR_SQL_TABLE_EXPECTED, p);
    return createTable(st, p, true);
}

// CREATE [UNIQUE] INDEX name on table "(" columns ")".
std::int32_t sqlCreateIndex(Statement &st, bool uniqueWord)
{
    WString name;
    const char16_t *p = ReadWord(st.text, name, u' ', kReadRoom);
    bool unique = false;
    if (uniqueWord && sameWord(name, u"index")) {
        unique = true;
        p = ReadWord(p, name, u' ', kReadRoom);
    }
    if (name.empty() || name.size() > kNameLimit)
        return st.fail(DBERR_INVALID_INDEX, st.text);
    p = SkipWhiteSpace(p);
    while (*p && !IsWhiteSpace(*p))
        ++p;
    const char16_t *tableAt = SkipWhiteSpace(p);
    WString tableName;
    p = ReadWord(tableAt, tableName, u' ', kReadRoom);
    // "T(F1)" names the table before the parenthesis.
    std::size_t paren = tableName.find(u'(');
    // The reader stops at a blank, so in "on T(F1)" it returns "T(F1)" as one word. The
    // parenthesis is at place 1, so p goes back to tableAt + 1 and the name is cut to "T". With
    // "on T (F1)" nothing needs correcting.
    if (paren != WString::npos) {
        p = tableAt + (tableName.data() + paren - tableName.data());
        tableName.resize(paren);
        TrimWhiteSpace(tableName);
    }
    TableHandle *table = namedTable(st, tableName);
    if (!table)
        return st.fail(DBERR_INVALID_TABLE_NAME, tableAt);
    // The lock comes before the column list is read, and its destructor releases it on every
    // return below, the failing ones included.
    TableWriteLock lock(table);
    if (lock.rc)
        return st.fail(lock.rc, tableAt);
    p = SkipWhiteSpace(p);
    if (*p != u'(')
        return st.fail(DBERR_SQL_OPEN_PAREN_EXPECTED, p);
    ++p;
    // Column names are joined with "+" into one key expression: "(F1, F2)" becomes "F1+F2". The
    // order of the columns is the order of the key.
    WString key;
    while (*p && *p != u')') {
        p = SkipWhiteSpace(p);
        const char16_t *columnAt = p;
        WString column;
        if (*p == u'[' || *p == u'"') {
            p = ReadDelimitedName(p, column, kReadRoom);
        } else {
            while (*p && *p != u',' && *p != u')')
                column.push_back(*p++);
            TrimWhiteSpace(column);
        }
        if (column.empty() || column.size() > kNameLimit)
            return st.fail(DBERR_INVALID_COL_NAME, columnAt);
        key += (key.empty() ? u"" : u"+") + column;
        p = SkipWhiteSpace(p);
        while (*p == u',')
            ++p;
    }
    if (std::int32_t rc = ops::CreateIndex(handleOf(table), name.c_str(), key.c_str(), unique ? 1 : 0))
        return st.fail(rc, tableAt);
    return st.succeed(u"Index [%s] successfully created on table [%s]", name.c_str(), table->name);
}

// DROP INDEX table "." index.
std::int32_t sqlDropIndex(Statement &st)
{
    // Only the table name is read up to the dot. The characters "]" and "." that may remain are
    // skipped next, so that "[T].[I]" leaves the pointer at "[I]".
    StatementTable named(st, false, u'.');
    if (named.rc)
        return named.rc;
    TableHandle *table = named.table;
    const char16_t *p = named.after;
    while (*p == u']' || *p == u'.')
        ++p;
    const char16_t *indexAt = p;
    WString index;
    ReadWord(p, index, u' ', kReadRoom);
    // The index is looked up before DropIndex is called, so an unknown name is reported as an
    // invalid index at its own position in the text.
    if (index.empty() || index.size() > kNameLimit || !FindIndex(st.db, index.c_str()))
        return st.fail(DBERR_INVALID_INDEX, indexAt);
    if (std::int32_t rc = ops::DropIndex(handleOf(table), index.c_str()))
        return st.fail(rc, indexAt);
    return st.succeed(u"Index [%s] successfully dropped from table [%s]", index.c_str(), table->name);
}

// ALTER TABLE name "add" column type | "drop" column.
std::int32_t sqlAlterTable(Statement &st)
{
    StatementTable named(st, true);
    if (named.rc)
        return named.rc;
    TableHandle *table = named.table;
    const char16_t *p = named.after;
    const WString &name = named.name;
    WString action;
    const char16_t *actionAt = p;
    p = ReadWord(p, action, u' ', kReadRoom);
    WString tablePart, column, alias;
    std::int32_t rc;
    if (sameWord(action, u"add")) {
        p = SkipWhiteSpace(ParseColumnReference(p, tablePart, column, alias));
        if (column.empty() || column.size() > kNameLimit)
            return st.fail(DBERR_INVALID_COL_NAME, p);
        // A column that already exists is refused before AddTableColumns runs, which gives the
        // duplicate its own code and leaves the table unchanged.
        if (FindTableColumn(table, column.c_str()))
            return st.fail(DBERR_DUPLICATE_COLNAME, p);
        WString type;
        p = ReadWord(p, type, u' ', kReadRoom);
        if (type.empty() || type.size() > kNameLimit)
            return st.fail(DBERR_SQL_UNEXPECTED_TOKEN, p);
        // Name and type are joined again into one specification: column "N" with type "integer"
        // becomes "N integer".
        rc = ops::AddTableColumns(handleOf(table), (column + u" " + type).c_str());
    } else if (sameWord(action, u"drop")) {
        p = SkipWhiteSpace(ParseColumnReference(p, tablePart, column, alias));
        if (column.empty() || column.size() > kNameLimit)
            return st.fail(DBERR_INVALID_COL_NAME, p);
        rc = ops::DropTableColumns(handleOf(table), column.c_str());
    } else if (sameWord(action, u"alter")) {
        return st.fail(DBERR_SQL_UNSUPPORTED_SYNTAX, p);
    } else {
        return st.fail(DBERR_SQL_UNEXPECTED_TOKEN, actionAt);
    }
    // Both branches meet here with the result of their operation, and the remaining branches have
    // already returned, so rc is set on every path that arrives.
    if (rc)
        return st.fail(rc, p);
    return st.succeed(u"Table [%s] successfully altered", name.c_str());
}

// The longest path, in characters, that CREATE DATABASE, CONNECT and DROP DATABASE accept. CONNECT
// applies it to the log and transaction paths too.
constexpr std::size_t kPathLimit = 259;

// CREATE DATABASE path [described as text] [driver_class name] [overwrite]
// [stagger] [shortnames] (with an instance handle).
std::int32_t sqlCreateDatabase(Statement &st, std::int32_t hinst)
{
    WString path;
    const char16_t *p = ReadWord(st.text, path, u' ', kReadRoom);
    if (path.empty() || path.size() > kPathLimit)
        return st.fail(DBERR_CRT_ENOENT, st.text);
    // These values stand when the statement does not name others: an empty description and the
    // driver class "karst1". Their lengths are checked once after the loop, whichever option set
    // them.
    WString description, driverClass = u"karst1";
    std::int32_t options = 0;
    bool overwrite = false;
    // Options may come in any order. SkipWhiteSpace moves p to the next word, and the loop ends
    // when nothing but the terminator is left.
    while (*(p = SkipWhiteSpace(p))) {
        const char16_t *wordAt = p;
        WString word;
        p = ReadWord(p, word, u' ', kReadRoom);
        if (word.size() > 63)
            return st.fail(DBERR_SQL_UNEXPECTED_TOKEN, wordAt);
        if (sameWord(word, u"described")) {
            p = ReadWord(p, word, u' ', kReadRoom);
            if (sameWord(word, u"as"))
                p = ReadWord(p, description, u' ', kReadRoom);
        } else if (sameWord(word, u"driver_class")) {
            p = ReadWord(p, driverClass, u' ', kReadRoom);
        } else if (sameWord(word, u"overwrite")) {
            overwrite = true;
        } else if (sameWord(word, u"stagger")) {
            options |= CRDB_STAGGER;
        } else if (sameWord(word, u"shortnames")) {
            options |= 0x2000;
        }
    }
    if (description.size() > 63 || driverClass.size() > 15)
        return st.fail(DBERR_SQL_UNEXPECTED_TOKEN, p);
    // CRDB_EXISTFAIL is set unless "overwrite" was given, so replacing a database has to be asked
    // for in so many words.
    if (!overwrite)
        options |= CRDB_EXISTFAIL;
    if (std::int32_t rc = ops::CreateDb(hinst, path.c_str(), description.c_str(), driverClass.c_str(), options))
        return st.fail(rc, st.text);
    return st.succeed(u"Database [%s] successfully created", path.c_str());
}

// CONNECT [app name] [to] path [options] (with an instance handle).
std::int32_t sqlConnect(Statement &st, std::int32_t hinst)
{
    WString app = u"SQL App", logPath, transPath, path;
    const char16_t *p = ReadWord(st.text, path, u' ', kReadRoom);
    // Both introductory words are optional and are peeled off one after the other. In "connect app
    // Demo to D1" path is first "app", then "to" and at last "D1", while "connect D1" has its path
    // at once.
    if (sameWord(path, u"app")) {
        p = ReadWord(p, app, u' ', kReadRoom);
        p = ReadWord(p, path, u' ', kReadRoom);
    }
    if (sameWord(path, u"to"))
        p = ReadWord(p, path, u' ', kReadRoom);
    if (path.empty() || path.size() > kPathLimit || app.size() > 39)
        return st.fail(DBERR_CRT_ENOENT, st.text);
    const char16_t *afterPath = p;
    std::int32_t mode = 0;
    while (*(p = SkipWhiteSpace(p))) {
        WString word;
        p = ReadWord(p, word, u' ', kReadRoom);
        if (sameWord(word, u"exclusive"))
            mode |= OPEN_EXCLUSIVE;
        else if (sameWord(word, u"shared"))
            mode |= OPEN_SHARED;
        else if (sameWord(word, u"readonly"))
            mode |= OPEN_READONLY;
        else if (sameWord(word, u"view"))
            mode |= OPEN_VIEW;
        else if (sameWord(word, u"log_path"))
            p = ReadWord(p, logPath, u' ', kReadRoom);
        else if (sameWord(word, u"trans_path"))
            p = ReadWord(p, transPath, u' ', kReadRoom);
        else if (sameWord(word, u"stagger"))
            mode |= OPEN_STAGGER;
        else if (sameWord(word, u"shortnames"))
            mode |= 0x8000;
    }
    if (logPath.size() > kPathLimit || transPath.size() > kPathLimit)
        return st.fail(DBERR_CRT_ENOENT, afterPath);
    // Shared is the default only when none of the four access words was given. "stagger" alone
    // still gets OPEN_SHARED added, and "readonly" alone stays without it.
    if (!(mode & (OPEN_EXCLUSIVE | OPEN_SHARED | OPEN_VIEW | OPEN_READONLY)))
        mode |= OPEN_SHARED;
    std::int32_t h = 0;
    if (std::int32_t rc = ops::OpenDb(hinst, path.c_str(), mode, app.c_str(), logPath.c_str(), transPath.c_str(),
                                      nullptr, &h))
        return st.fail(rc, afterPath);
    *st.handle = h;
    auto *db = static_cast<DatabaseHandle *>(handleRecord(h));
    return st.succeed(u"Database [%s] successfully connected", db ? db->name : path.c_str());
}

// DROP DATABASE name [save]: only the statement's own database, by its name.
std::int32_t sqlDropDatabase(Statement &st)
{
    WString name;
    const char16_t *p = ReadWord(st.text, name, u' ', kReadRoom);
    // The length is checked before the comparison, and the name must equal that of the open
    // database without regard to case. A wrong name stops the statement before DropDb is reached.
    if (name.size() > kPathLimit || CompareNoCase(name.c_str(), st.db->name) != 0)
        return st.fail(DBERR_INVALID_DB_NAME, st.text);
    WString word;
    ReadWord(p, word, u' ', kReadRoom);
    // The three save flags go together: "save" keeps all three kinds of data, and any other or
    // missing word passes 0.
    std::int32_t options = sameWord(word, u"save") ? TBLDROP_SAVEDATA | TBLDROP_SAVEVDATA | TBLDROP_SAVEINDEX : 0;
    if (std::int32_t rc = ops::DropDb(st.hdb, options))
        return rc;
    return st.succeed(u"Database [%s] successfully dropped", name.c_str());
}

std::int32_t sqlDisconnect(Statement &st)
{
    char16_t name[32];
    // The name is copied before the close because the message needs it afterwards, when the
    // database record can no longer be relied on.
    CopyWideBounded(name, st.db->name, 32);
    if (std::int32_t rc = ops::CloseDb(st.hdb))
        return rc;
    return st.succeed(u"Database [%s] successfully disconnected", name);
}

// The statements by their verb and the word after it (none when null), in
// the order they are tried. A kind without an operation refuses, with its
// code, a second word that none of the verb's kinds before it takes; the
// instance kinds are run on an instance handle, the others on a database.
struct StatementKind {
    // The verb must be set in every row, while a null second word matches whatever follows the
    // verb. For that reason such a row must stand after the verb's rows that do name a second
    // word, or it would hide them.
    const char16_t *verb;
    const char16_t *second;
    // At most one of the two operations is set in a row. ExecuteSQL tests instanceOperation first
    // to decide which sort of handle it requires, and refusal is used only when both are null.
    std::int32_t (*operation)(Statement &);
    std::int32_t (*instanceOperation)(Statement &, std::int32_t);
    std::int32_t refusal;
};

// For "drop view" the rows for table, index and database do not match, so the last "drop" row does
// and gives DBERR_SQL_UNEXPECTED_TOKEN. A new second word for a verb has to be added above that
// row.
constexpr StatementKind kStatementKinds[] = {
    {u"connect", nullptr, nullptr, sqlConnect, 0},
    {u"create", u"database", nullptr, sqlCreateDatabase, 0},
    {u"create", u"table", sqlCreateTable, nullptr, 0},
    {u"create", u"temporary", sqlCreateTemporaryTable, nullptr, 0},
    {u"create", u"index", [](Statement &s) { return sqlCreateIndex(s, false); }, nullptr, 0},
    {u"create", u"unique", [](Statement &s) { return sqlCreateIndex(s, true); }, nullptr, 0},
    {u"create", nullptr, nullptr, nullptr, DBERR_SQL_UNEXPECTED_TOKEN},
    {u"select", nullptr, [](Statement &s) { return SqlSelect(0, s); }, nullptr, 0},
    {u"insert", u"into", sqlInsert, nullptr, 0},
    {u"insert", nullptr, nullptr, nullptr, DBERR_SQL_INTO_EXPECTED},
    {u"update", nullptr, sqlUpdate, nullptr, 0},
    {u"delete", u"from", sqlDelete, nullptr, 0},
    {u"delete", nullptr, nullptr, nullptr, DBERR_SQL_FROM_EXPECTED},
    {u"disconnect", nullptr, sqlDisconnect, nullptr, 0},
    {u"drop", u"table", sqlDropTable, nullptr, 0},
    {u"drop", u"index", sqlDropIndex, nullptr, 0},
    {u"drop", u"database", sqlDropDatabase, nullptr, 0},
    {u"drop", nullptr, nullptr, nullptr, DBERR_SQL_UNEXPECTED_TOKEN},
    {u"alter", u"table", sqlAlterTable, nullptr, 0},
    {u"alter", nullptr, nullptr, nullptr, DBERR_SQL_TABLE_EXPECTED},
    {u"pack", u"table", sqlPackTable, nullptr, 0},
    {u"pack", nullptr, nullptr, nullptr, DBERR_SQL_TABLE_EXPECTED},
    {u"sort", u"table", sqlSortTable, nullptr, 0},
    {u"sort", nullptr, nullptr, nullptr, DBERR_SQL_TABLE_EXPECTED},
};

// A negative offset means that no position is known and leaves out the second line. The message
// takes at most 511 characters and the text around it fewer than 60, so 700 are enough for both
// forms.
std::u16string formatSqlError(std::int32_t code, std::int32_t offset)
{
    char16_t message[512] = {};
    RetrieveString(code, message, 512);
    char16_t text[700];
    if (offset >= 0)
        FormatWide(text, u"ERROR(%d): %s\n%s %d.", code, message, u"Near character position", offset);
    else
        FormatWide(text, u"ERROR(%d): %s", code, message);
    return text;
}

// The text is returned in memory from malloc, which the receiver has to release with free. The
// result is null when no memory is available.
char16_t *copyOut(const std::u16string &text)
{
    auto *out = static_cast<char16_t *>(std::malloc((text.size() + 1) * sizeof(char16_t)));
    if (out) {
        std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
        out[text.size()] = 0;
    }
    return out;
}

} // namespace

} // namespace karstx::query

namespace karstx::ops {

using namespace karstx::query;

std::int32_t ExecuteSQL(std::int32_t handle, const char16_t *sql, std::int32_t *result, char16_t **resultStr)
{
    if (handle == 0)
        return DBERR_NULL_HDB;
    if (!sql)
        return DBERR_NULL_PTR_PARAM;
    // The operations write through st.handle without testing it, so a caller that passes no result
    // gets this local variable as the target.
    std::int32_t scratch = 0;
    if (!result)
        result = &scratch;
    *result = 0;
    // The output is set to null before anything can fail further on. The returns for a wrong
    // handle below give no text, and the caller then finds null instead of an old pointer.
    if (resultStr)
        *resultStr = nullptr;
    std::uint32_t word = 0;
    DatabaseHandle *db = nullptr;
    std::int32_t hdb = 0;
    bool instance = false;
    // Three sorts of handle are accepted: a database, a table, which stands for the database it
    // belongs to, and an instance. For anything else db stays null and instance false, and the
    // checks below turn that into an error for the statement's kind.
    if (handleFirstWord(handle, word)) {
        if (word == handleSignature(HT_HDB)) {
            db = static_cast<DatabaseHandle *>(handleRecord(handle));
            hdb = handle;
        } else if (word == kTableSignature) {
            db = static_cast<TableHandle *>(handleRecord(handle))->database;
            hdb = handleOf(db);
        } else if (word == handleSignature(HT_HDBINST)) {
            instance = true;
        }
    }
    WString verb;
    const char16_t *p = ReadToken(sql, verb, u" \r\n\t", kReadRoom);
    // The place behind the verb is kept to decide later whether an error position says anything:
    // only positions beyond it are shown.
    const std::int32_t verbOffset = static_cast<std::int32_t>(p - sql);
    Statement st;
    st.db = db;
    st.hdb = hdb;
    st.handle = result;
    const StatementKind *kind = nullptr;
    WString next;
    bool secondRead = false;
    for (const StatementKind &k : kStatementKinds) {
        if (!sameWord(verb, k.verb))
            continue;
        // The second word is read once, for the verb's first kind that has one.
        if (k.second && !secondRead) {
            // This read moves p past the second word, so the operation's text starts behind it.
            // For verbs without a second word, such as UPDATE, p stays behind the verb and the
            // table name comes first.
            p = ReadToken(p, next, u" \r\n\t", kReadRoom);
            secondRead = true;
        }
        if (!k.second || sameWord(next, k.second)) {
            kind = &k;
            break;
        }
    }
    std::int32_t code = DBSUCCESS;
    // The verb is judged before the handle, so an unknown verb is reported as such even on a
    // handle of the wrong sort.
    if (!kind) {
        code = DBERR_SQL_UNKNOWN_VERB;
    } else if (kind->instanceOperation) {
        // A wrong sort of handle returns only a code, without a text, because the fault is not in
        // the statement.
        if (!instance)
            return DBERR_INVALID_HDBINST;
    } else {
        if (!db)
            return DBERR_INVALID_HDB;
        if (!kind->operation)
            code = kind->refusal;
    }
    // Offsets in st count from st.text, so its distance from the start of the statement is kept to
    // convert them back. With 12 here and an offset of 5, the message names position 17.
    const std::int32_t textOffset = static_cast<std::int32_t>(p - sql);
    if (kind && (kind->operation || kind->instanceOperation)) {
        st.text = p;
        code = kind->operation ? kind->operation(st) : kind->instanceOperation(st, handle);
    } else {
        st.offset = 0;
    }
    if (!resultStr)
        return code;
    if (code == DBSUCCESS) {
        *resultStr = copyOut(st.message);
    } else {
        // With an unknown verb p has not moved since the verb was read and the offset is 0. The
        // sum equals verbOffset, so -1 is passed and the message carries no position.
        std::int32_t offset = textOffset + st.offset;
        *resultStr = copyOut(formatSqlError(code, offset > verbOffset ? offset : -1));
    }
    return code;
}

} // namespace karstx::ops
