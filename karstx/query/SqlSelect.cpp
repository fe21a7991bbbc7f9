// The SQL SELECT statement: options, the select list, INTO, FROM with
// nested selects, WHERE conditions split into the first table's expression
// and join terms (with the conditions on each joined table), ORDER BY,
// GROUP BY with HAVING, and FOR UPDATE cursors. A clause out of its place
// is an error at its position, never dropped.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <string>
#include <vector>

#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/interface/KarstOperations.h"
#include "karstx/core/interface/KarstTypes.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/rows/KarstDataSets.h"
#include "karstx/query/Joins.h"
#include "karstx/query/RowMatching.h"
#include "karstx/query/SelectEngine.h"
#include "karstx/query/SqlStatements.h"
#include "karstx/query/TextReaders.h"

namespace karstx::query {

namespace {

// SQL_PLAIN is a column read as it stands; the other kinds are aggregates, so "kind != SQL_PLAIN"
// is the aggregate test used further down. While a function name is looked up, parseItems also
// uses -1, which never gets into q_.items.
enum : std::int32_t { SQL_PLAIN = 0, SQL_MAX = 1, SQL_MIN = 2, SQL_AVG = 3, SQL_SUM = 4, SQL_COUNT = 5 };

// One column as the statement names it. Select items use it, and so do both sides of a condition
// and the entries of ORDER BY and GROUP BY, each filling only the fields it needs. The names come
// from the text; col and tab are filled in later by resolving them against the FROM tables.
struct Item {
    WString table, column, function, alias;
    // Points into the table's own column array and is not owned. It stays null for count(*) and
    // for the row id, so code that reads col->name has to rule those out first.
    TableColumn *col = nullptr;
    TableHandle *tab = nullptr;
    bool ascending = true;
    std::int32_t kind = SQL_PLAIN;
    // Set for "table.*". resolveItems replaces such an item with one item per column, so none is
    // left when the select runs.
    bool allColumns = false;
    bool distinct = false;
    // Position in the statement text, kept so that an error found long after parsing can still
    // point at the item.
    const char16_t *at = nullptr;
};

// One entry of the FROM list. The name is what qualifiers are matched against; for a nested select
// it is the AS name, while table is then its results table.
struct FromTable {
    WString name;
    TableHandle *table = nullptr;
    std::int32_t handle = 0; // the table's, or the nested select's
    const char16_t *at = nullptr;
    bool nested = false;
};

// One comparison of WHERE or HAVING. The connector is the word that follows it, so it links this
// condition to the next one and is empty on the last. Parentheses are only counted here; whether
// they pair up is decided when the condition text or tree is built.
struct Condition {
    Item left, right;
    WString opText;
    std::int32_t op = 0;
    // True when the right side is a column too; value is then empty and right holds the operand.
    bool columns = false;
    WString value;
    WString connector;
    std::int32_t opens = 0, closes = 0; // parentheses before and after it
    const char16_t *at = nullptr;
};

// What the parse methods gather and execute reads. The order of items is the order of the result
// columns handed to grouping, and from[0] is the first table, which the select is made on and the
// others are joined to.
struct Parsed {
    std::vector<Item> items, order, groups;
    std::vector<FromTable> from;
    std::vector<Condition> where, having;
    WString into;
    bool hasInto = false, forUpdate = false, distinct = false, all = false;
    std::int32_t kind = 0; // 0 snapshot, 1 dynaset, 2 tableset
    bool caseSensitive = true;
    // The limit used when the statement has no maxrows or limit option; -1 takes its place for an
    // option below 1 and for count(*).
    std::int32_t limit = 1000;
};

// Tests a name against kNameLimit. Names are checked with it before they are looked up among the
// open tables or stored, and a longer one is an error rather than being cut.
bool bounded(const WString &w) { return w.size() <= kNameLimit; }

const char16_t *nextWord(const char16_t *p, WString &word)
{
    return ReadToken(p, word, u" \r\n\t", kReadRoom);
}

// FROM entries and INTO targets: a name, bracketed or bare, and an AS name.
const char16_t *parseTableReference(const char16_t *p, WString &name, WString &as)
{
    p = SkipWhiteSpace(p);
    name.clear();
    as.clear();
    if (*p == u'[') {
        // The name ends at its bracket: a comma behind it still separates
        // the entries of the FROM list.
        p = ReadDelimitedName(p, name, kReadRoom);
    } else {
        // A bare name ends at a dot or a closing parenthesis as well as at a blank or comma; the
        // stopping character is left for the caller to judge.
        while (*p && std::u16string_view(u" .,\r\n\t)").find(*p) == std::u16string_view::npos)
            name.push_back(*p++);
    }
    p = SkipWhiteSpace(p);
    // The word counts as AS only with a space right behind it. The tests run left to right, so the
    // text's terminating zero stops them before anything past the end is read.
    if ((p[0] == u'a' || p[0] == u'A') && (p[1] == u's' || p[1] == u'S') && p[2] == u' ') {
        p = SkipWhiteSpace(p + 3);
        if (*p == u'[')
            p = ReadDelimitedName(p, as, kReadRoom);
        else
            while (*p && std::u16string_view(u" ,\r\n\t").find(*p) == std::u16string_view::npos)
                as.push_back(*p++);
    }
    return SkipWhiteSpace(p);
}

// Reads one SELECT and runs it. The select list stands before FROM in the text, so parseItems can
// only collect names; resolveItems gives them columns once parseFrom has found the tables, and the
// later clauses rely on those resolved items and aliases. p_ is the shared reading position that
// each parse method leaves at the first character it did not take. An object serves one statement,
// since nothing resets q_ or p_.
class SelectParser {
public:
    SelectParser(std::int32_t level, Statement &st) : level_(level), st_(st) {}
    std::int32_t run();

private:
    // 0 for the statement itself and one more for each nesting. Above 0, GROUP BY and FOR UPDATE
    // are refused and no "rows selected" message is made.
    std::int32_t level_;
    Statement &st_;
    Parsed q_;
    const char16_t *p_ = nullptr;
    // Handles of the nested selects this statement has opened. run frees them when it fails before
    // a select of its own exists.
    std::vector<std::int32_t> nestedSelects_;

    // The position has to lie in this statement's own text, which is why nestedSelect converts the
    // offset of an inner error before passing it on.
    std::int32_t fail(std::int32_t code, const char16_t *at) { return st_.fail(code, at); }
    std::int32_t parseOptions();
    std::int32_t parseItems();
    std::int32_t parseFrom();
    std::int32_t resolveItems();
    std::int32_t parseClauses();
    std::int32_t parseWhere();
    std::int32_t parseOrderBy();
    std::int32_t parseGroupBy();
    std::int32_t parseHaving();
    std::int32_t parseColumnList(std::int32_t code, const std::function<std::int32_t(Item &)> &each);
    std::int32_t readOperator(Condition &c);
    // The connector after a condition: "and", "or" or none (the word read stays in word).
    const char16_t *readConnector(Condition &c, WString &word, const char16_t *&wordAt);
    std::int32_t execute();
    std::int32_t whereOfOneTable(WString &text);
    std::int32_t splitWhere(std::vector<WString> &texts, std::vector<const Condition *> &links,
                            std::vector<bool> &crossed, std::vector<CrossCondition> &cross);
    std::int32_t applyHaving(std::int32_t h);
    TableHandle *statementTable(const WString &qualifier) const;
    std::int32_t resolveColumn(Item &item, std::int32_t none, std::int32_t many);
    std::int32_t nestedSelect(FromTable &entry);
};

// Reads option words until one is not an option. p_ moves only at the end of a round, so the word
// that stops the loop stays unread and becomes the start of the select list: in "distinct name
// from t" the first word is taken and p_ stays at "name".
std::int32_t SelectParser::parseOptions()
{
    p_ = SkipWhiteSpace(st_.text);
    while (*p_) {
        WString word;
        const char16_t *after = ReadWord(p_, word, u' ', kReadRoom);
        if (sameWord(word, u"all")) {
            q_.distinct = false;
        } else if (sameWord(word, u"distinct")) {
            q_.distinct = true;
        } else if (word == u"*") {
            q_.all = true;
        } else if (sameWord(word, u"memoryset") || sameWord(word, u"memset") || sameWord(word, u"snapshot")) {
            q_.kind = 0;
        } else if (sameWord(word, u"dynaset") || sameWord(word, u"dynamic")) {
            q_.kind = 1;
        } else if (sameWord(word, u"tableset") || sameWord(word, u"maketable")) {
            q_.kind = 2;
        } else if (CompareNoCase(word.substr(0, 7).c_str(), u"maxrows") == 0 ||
                   CompareNoCase(word.substr(0, 5).c_str(), u"limit") == 0) {
            // Without "=" and a number behind it, the word is left as a select item, so a column
            // whose name begins with "limit" or "maxrows" can still be selected.
            std::size_t eq = word.find(u'=');
            if (eq == WString::npos)
                return DBSUCCESS;
            const char16_t *n = SkipWhiteSpace(word.c_str() + eq + 1);
            if (!(*n == u'-' || (*n >= u'0' && *n <= u'9')))
                return DBSUCCESS;
            std::int32_t limit = WideToInt32(n);
            // "maxrows=250" gives 250, while "maxrows=0" and negative numbers give -1, the same
            // value execute sets for count(*).
            q_.limit = limit < 1 ? -1 : limit;
        } else {
            return DBSUCCESS;
        }
        p_ = after;
        // After "*" there are no further options or items; parseFrom goes on from here.
        if (q_.all)
            return DBSUCCESS;
    }
    return DBSUCCESS;
}

// Reads the comma list of items, either aggregates or column references, and checks the forms that
// can be judged without knowing the tables. It stops at the first item with no comma behind it;
// whatever follows must be INTO or FROM, which parseFrom checks.
std::int32_t SelectParser::parseItems()
{
    // The list stays empty for "*"; resolveItems fills it from the FROM tables.
    if (q_.all)
        return DBSUCCESS;
    bool distinctSeen = false;
    for (;;) {
        p_ = SkipWhiteSpace(p_);
        Item item;
        item.at = p_;
        // A function name is short: its "(" stands in the first seven
        // characters of the item, and the item ends at its comma.
        const char16_t *paren = nullptr;
        // With "count (" the parenthesis is at index 6, the last one looked at; the blank in front
        // of it is trimmed from the function name. Stopping at a comma keeps a short item from
        // picking up the parenthesis of the next one.
        for (std::int32_t i = 0; i < 7 && p_[i] && p_[i] != u','; ++i)
            if (p_[i] == u'(') {
                paren = p_ + i;
                break;
            }
        if (paren) {
            item.function.assign(p_, static_cast<std::size_t>(paren - p_));
            TrimWhiteSpace(item.function);
            static const struct {
                const char16_t *name;
                std::int32_t kind;
            } kFunctions[] = {{u"max", SQL_MAX}, {u"min", SQL_MIN}, {u"avg", SQL_AVG}, {u"sum", SQL_SUM}, {u"count", SQL_COUNT}};
            // Stays -1 when no known function matches, and the check after the search for the
            // closing parenthesis turns that into an error.
            item.kind = -1;
            for (const auto &f : kFunctions)
                if (sameWord(item.function, f.name))
                    item.kind = f.kind;
            const char16_t *close = paren;
            while (*close && *close != u')')
                ++close;
            if (item.kind < 0 || !*close)
                return fail(DBERR_SQL_INVALID_AGGREGATE_FN, item.at);
            const char16_t *q = SkipWhiteSpace(paren + 1);
            WString word;
            const char16_t *afterWord = ReadToken(q, word, u" \r\n\t)", kReadRoom);
            if (sameWord(word, u"distinct")) {
                // DISTINCT does not change a maximum or minimum, so there the word is read and
                // dropped, and such an item does not count as the statement's one distinct
                // aggregate.
                item.distinct = item.kind != SQL_MAX && item.kind != SQL_MIN;
                q = afterWord;
            }
            // A negative length would turn into a huge size_t, so it is clamped to 0 in case q
            // already stands behind the closing parenthesis.
            WString inner(q, static_cast<std::size_t>(close - q < 0 ? 0 : close - q));
            TrimWhiteSpace(inner);
            WString alias;
            // An empty argument and "*" are not column references; they are kept as they are for
            // the COUNT checks below.
            if (!inner.empty() && inner != u"*")
                ParseColumnReference(inner.c_str(), item.table, item.column, alias);
            else
                item.column = inner;
            p_ = SkipWhiteSpace(close + 1);
            if ((p_[0] == u'a' || p_[0] == u'A') && (p_[1] == u's' || p_[1] == u'S') && p_[2] == u' ')
                p_ = ExtractToken(SkipWhiteSpace(p_ + 3), item.alias, u" ", u" ,\r\n\t", kReadRoom);
        } else {
            p_ = ParseColumnReference(p_, item.table, item.column, item.alias);
        }
        if (!bounded(item.table) || !bounded(item.column) || !bounded(item.alias) || !bounded(item.function))
            return fail(DBERR_INVALID_COL_NAME, item.at);
        // COUNT takes "*", nothing, or a DISTINCT column: count(*) and count(distinct city) pass,
        // count(city) is refused here, and count(distinct *) by the next check.
        if (item.kind == SQL_COUNT && !item.distinct && !item.column.empty() && item.column != u"*")
            return fail(DBERR_SQL_COUNT_FORM, item.at);
        if (item.kind == SQL_COUNT && item.distinct && (item.column.empty() || item.column == u"*"))
            return fail(DBERR_SQL_DISTINCT_ASTERISK, item.at);
        if (item.distinct) {
            // Only one distinct aggregate fits in a statement, because execute carries it out by
            // making the whole underlying select distinct.
            if (distinctSeen)
                return fail(DBERR_SQL_MULTIPLE_DISTINCT_AGGFN, item.at);
            distinctSeen = true;
        }
        // The size is that of the list before this item is added, so a statement with a distinct
        // aggregate may have two items and fails at the third. The check covers a distinct
        // aggregate in this item or in an earlier one.
        if (distinctSeen && q_.items.size() >= 2)
            return fail(DBERR_SQL_COUNT_AS, item.at);
        if (item.kind == SQL_PLAIN && !item.table.empty() && (item.column.empty() || item.column == u"*"))
            item.allColumns = true;
        q_.items.push_back(item);
        p_ = SkipWhiteSpace(p_);
        if (*p_ != u',')
            return DBSUCCESS;
        ++p_;
    }
}

// Runs a select in parentheses as a statement of its own, one level deeper, and enters its results
// table as the FROM table. p_ stands at the "(" on entry and behind the AS name afterwards. That
// name is mandatory, as it is how the outer statement refers to the table.
std::int32_t SelectParser::nestedSelect(FromTable &entry)
{
    const char16_t *open = p_;
    const char16_t *q = SkipWhiteSpace(p_ + 1);
    WString word;
    const char16_t *body = ReadWord(q, word, u' ', kReadRoom);
    if (!sameWord(word, u"select"))
        return fail(DBERR_SQL_NESTED_SELECT_EXPECTED, q);
    std::size_t length = 0;
    const char16_t *after = ReadParenthesized(open, nullptr, length);
    // The length covers the text between the parentheses: for "(select a from t) as x" it is 15,
    // so index 16 must be the closing one. Anything else there means the text ended first.
    if (open[1 + length] != u')')
        return fail(DBERR_SQL_CLOSE_PAREN_EXPECTED, open);
    p_ = SkipWhiteSpace(after);
    WString as;
    const char16_t *asAt = p_;
    p_ = ReadWord(p_, as, u' ', kReadRoom);
    if (!sameWord(as, u"as"))
        return fail(DBERR_SQL_AS_EXPECTED, asAt);
    WString unused;
    p_ = parseTableReference(p_, entry.name, unused);
    if (entry.name.empty() || !bounded(entry.name))
        return fail(DBERR_INVALID_TABLE_NAME, asAt);
    // The inner statement begins behind its word "select", as the text given to SqlSelect does.
    // This string has to outlive the call, because inner.text only points into it.
    WString text(body, static_cast<std::size_t>(open + 1 + length - body));
    Statement inner;
    inner.db = st_.db;
    inner.hdb = st_.hdb;
    inner.text = text.c_str();
    std::int32_t h = 0;
    inner.handle = &h;
    std::int32_t rc = SqlSelect(level_ + 1, inner);
    // The handle is noted before rc is looked at: an inner select that fails while grouping or
    // sorting has already stored its handle, and run must know of it to free it.
    if (h)
        nestedSelects_.push_back(h);
    // The inner offset counts from body, so adding it there gives the matching position in the
    // outer text.
    if (rc)
        return fail(rc, body + inner.offset);
    entry.nested = true;
    entry.handle = h;
    entry.table = SelectOfHandle(h) ? SelectOfHandle(h)->resultsTable : nullptr;
    return entry.table ? DBSUCCESS : fail(DBERR_NO_RESULTS_TABLE, open);
}

// Reads an optional INTO and then the FROM list. Tables must already be open in the database;
// nested selects are run on the spot, so their results tables exist before any column is resolved.
std::int32_t SelectParser::parseFrom()
{
    WString word;
    const char16_t *wordAt = SkipWhiteSpace(p_);
    p_ = ReadWord(wordAt, word, u' ', kReadRoom);
    if (sameWord(word, u"into")) {
        const char16_t *targetAt = SkipWhiteSpace(p_);
        WString unused;
        p_ = parseTableReference(p_, q_.into, unused);
        if (q_.into.empty() || !bounded(q_.into))
            return fail(DBERR_INVALID_TABLE_NAME, targetAt);
        // The target must be a new name. run looks again before it renames, since the select has
        // been carried out in between.
        if (FindOpenTable(st_.db, q_.into.c_str()))
            return fail(DBERR_SQL_INTO_TABLE_EXISTS, targetAt);
        q_.hasInto = true;
        // INTO needs a real table to rename, so it overrides a snapshot or dynaset option.
        q_.kind = 2;
        wordAt = SkipWhiteSpace(p_);
        p_ = ReadWord(wordAt, word, u' ', kReadRoom);
    }
    if (!sameWord(word, u"from"))
        return fail(DBERR_SQL_MISSING_FROM, wordAt);
    for (;;) {
        p_ = SkipWhiteSpace(p_);
        FromTable entry;
        entry.at = p_;
        if (*p_ == u'(') {
            if (std::int32_t rc = nestedSelect(entry))
                return rc;
        } else {
            WString unused;
            p_ = parseTableReference(p_, entry.name, unused);
            if (entry.name.empty() && q_.from.empty())
                return fail(DBERR_SQL_NO_TABLE_SPEC, entry.at);
            entry.table = bounded(entry.name) ? FindOpenTable(st_.db, entry.name.c_str()) : nullptr;
            if (!entry.table)
                return fail(DBERR_INVALID_TABLE_NAME, entry.at);
            entry.handle = handleOf(entry.table);
        }
        q_.from.push_back(entry);
        p_ = SkipWhiteSpace(p_);
        if (*p_ != u',')
            return DBSUCCESS;
        ++p_;
    }
}

// Finds the table a qualifier means, by its FROM name or by the table's own name, without regard
// to case. The fallback takes tables open in the database but not in FROM, so a result that is not
// null does not prove the table belongs to the statement; resolveItems and the WHERE methods check
// that themselves.
TableHandle *SelectParser::statementTable(const WString &qualifier) const
{
    for (const FromTable &f : q_.from)
        if (CompareNoCase(f.name.c_str(), qualifier.c_str()) == 0 ||
            (f.table && CompareNoCase(f.table->name, qualifier.c_str()) == 0))
            return f.table;
    TableHandle *t = bounded(qualifier) ? FindOpenTable(st_.db, qualifier.c_str()) : nullptr;
    return t;
}

// An operand column: qualified by its table, or the alias of a select item,
// or the one FROM table that has it.
std::int32_t SelectParser::resolveColumn(Item &item, std::int32_t none, std::int32_t many)
{
    // With a qualifier neither aliases nor the other tables are tried. The code in none also tells
    // who is asking: select items pass DBERR_SQL_COLUMN_NOT_IN_TABLES and get an invalid qualifier
    // error, other callers an invalid column.
    if (!item.table.empty()) {
        item.tab = statementTable(item.table);
        item.col = item.tab ? FindTableColumn(item.tab, item.column.c_str()) : nullptr;
        return item.col ? DBSUCCESS : fail(none == DBERR_SQL_COLUMN_NOT_IN_TABLES ? DBERR_SQL_INVALID_TABLE_QUALIFIER : DBERR_INVALID_COLUMN, item.at);
    }
    // Aliases win over columns of the same name in the tables. While resolveItems is still
    // running, items not yet resolved have no col, so they are passed over, the one being resolved
    // among them.
    for (const Item &s : q_.items)
        if (s.col && !s.alias.empty() && CompareNoCase(s.alias.c_str(), item.column.c_str()) == 0 && s.kind == SQL_PLAIN) {
            item.col = s.col;
            item.tab = s.tab;
            return DBSUCCESS;
        }
    std::int32_t found = 0;
    for (const FromTable &f : q_.from)
        if (TableColumn *c = FindTableColumn(f.table, item.column.c_str())) {
            if (!found) {
                item.col = c;
                item.tab = f.table;
            }
            ++found;
        }
    if (!found)
        return fail(none, item.at);
    // A many of 0 accepts a column found in several tables and keeps the one from the first of
    // them in FROM order; any other value is the error for it.
    if (found > 1 && many)
        return fail(many, item.at);
    return DBSUCCESS;
}

// Turns the parsed list into the final one: stars become columns, names get their column and
// table, and missing aliases are filled in. Afterwards each item except a plain count has col and
// tab set, which execute relies on when it reads col->name.
std::int32_t SelectParser::resolveItems()
{
    bool hasCount = false;
    std::vector<Item> expanded;
    for (Item &item : q_.items) {
        // A plain count has no column to resolve. Its col and tab stay null, and it is let through
        // the table checks below.
        if (item.kind == SQL_COUNT && !item.distinct) {
            hasCount = true;
            expanded.push_back(item);
            continue;
        }
        if (item.allColumns) {
            TableHandle *t = statementTable(item.table);
            if (!t)
                return fail(DBERR_INVALID_TABLE_NAME, item.at);
            // The new items point straight into the table's column array, so the table has to stay
            // open while this parser is in use.
            for (std::uint32_t c = 0; c < t->columnCount; ++c) {
                Item e;
                e.column = t->columns[c].name;
                e.col = &t->columns[c];
                e.tab = t;
                e.table = t->name;
                e.at = item.at;
                expanded.push_back(e);
            }
            continue;
        }
        if (std::int32_t rc = resolveColumn(item, DBERR_SQL_COLUMN_NOT_IN_TABLES, 0))
            return rc;
        expanded.push_back(item);
    }
    if (q_.all) {
        for (const FromTable &f : q_.from)
            for (std::uint32_t c = 0; c < f.table->columnCount; ++c) {
                Item e;
                e.column = f.table->columns[c].name;
                e.col = &f.table->columns[c];
                e.tab = f.table;
                e.at = f.at;
                expanded.push_back(e);
            }
    }
    // The list is replaced only after the loop, as resolveColumn reads q_.items while the loop
    // runs.
    q_.items = expanded;
    for (Item &item : q_.items) {
        bool inFrom = item.kind == SQL_COUNT && !item.distinct;
        // This is where a qualifier that named an open table outside FROM is refused.
        for (const FromTable &f : q_.from)
            inFrom = inFrom || f.table == item.tab;
        if (!inFrom)
            return fail(DBERR_INVALID_COLUMN, item.at);
        // A missing alias becomes Count(*), the function with its argument such as "sum(price)",
        // or the column name. ORDER BY is matched against these aliases and HAVING names the
        // grouped columns by them, so changing their form changes which statements work.
        if (item.alias.empty()) {
            if (item.kind == SQL_COUNT && !item.distinct)
                item.alias = u"Count(*)";
            else if (item.kind != SQL_PLAIN)
                item.alias = (item.function + u"(" + item.column + u")").substr(0, kNameLimit);
            else
                item.alias = item.column;
        }
    }
    // Without a count(*), each FROM table must supply at least one item. With one, a table may go
    // without here, but execute still wants a column from each table after the first.
    if (!hasCount)
        for (const FromTable &f : q_.from) {
            bool used = false;
            for (const Item &item : q_.items)
                used = used || item.tab == f.table;
            if (!used)
                return fail(DBERR_INVALID_TABLE, f.at);
        }
    return DBSUCCESS;
}

std::int32_t SelectParser::readOperator(Condition &c)
{
    const char16_t *opAt = SkipWhiteSpace(p_);
    p_ = ReadComparisonOperator(opAt, c.opText);
    // Operator texts longer than 23 characters are not looked up and count as unknown; a valid
    // operator is above 0.
    c.op = c.opText.size() <= 23 ? LookupCompareOperator(c.opText.c_str()) : 0;
    return c.op > 0 ? DBSUCCESS : fail(DBERR_INVALID_OP, opAt);
}

const char16_t *SelectParser::readConnector(Condition &c, WString &word, const char16_t *&wordAt)
{
    // p_ is not moved. The caller gets the position behind the word and takes it only for a
    // connector, so a word that starts the next clause stays unread.
    wordAt = p_;
    const char16_t *after = nextWord(p_, word);
    if (sameWord(word, u"and") || word == u"&&")
        c.connector = u"and";
    else if (sameWord(word, u"or") || word == u"||")
        c.connector = u"or";
    return after;
}

// Reads conditions until the text ends or a word starts the next clause. Each one gets its columns
// resolved at once, but whether its table belongs to FROM and whether the parentheses pair up is
// left to whereOfOneTable and splitWhere.
std::int32_t SelectParser::parseWhere()
{
    p_ = SkipWhiteSpace(p_);
    // Parentheses are counted ahead of the condition they belong to and moved into it at the top
    // of the loop: "(a = 1 or b = 2)" gives the first condition opens 1 and the second closes 1.
    std::int32_t opens = 0;
    while (*p_ == u'(')
        p_ = SkipWhiteSpace(p_ + 1), ++opens;
    while (*p_) {
        Condition c;
        c.opens = opens;
        opens = 0;
        c.at = p_;
        c.left.at = p_;
        p_ = ParseQualifiedColumnName(p_, c.left.table, c.left.column);
        if (!bounded(c.left.table) || !bounded(c.left.column))
            return fail(DBERR_INVALID_COL_NAME, c.at);
        if (c.left.table.empty()) {
            std::int32_t rc = resolveColumn(c.left, DBERR_SQL_INVALID_COLUMN, DBERR_SQL_AMBIGUOUS_COLUMN);
            // The row id is tried only after the lookup has failed, so a real column of that name
            // comes first. The null col marks it, and conditionText then writes _RowId_.
            if (rc && IsRowIdName(c.left.column.c_str())) {
                c.left.tab = q_.from[0].table;
                c.left.col = nullptr;
                rc = DBSUCCESS;
            }
            if (rc)
                return rc;
        } else {
            // A qualified operand is looked up among the open tables first and by its FROM name
            // second; the second step is what finds the AS name of a nested select.
            c.left.tab = bounded(c.left.table) ? FindOpenTable(st_.db, c.left.table.c_str()) : nullptr;
            if (!c.left.tab)
                c.left.tab = statementTable(c.left.table);
            if (!c.left.tab)
                return fail(DBERR_SQL_INVALID_TABLE_QUALIFIER, c.at);
            c.left.col = FindTableColumn(c.left.tab, c.left.column.c_str());
            if (!c.left.col && !IsRowIdName(c.left.column.c_str()))
                return fail(DBERR_INVALID_COLUMN, c.at);
        }
        if (std::int32_t rc = readOperator(c))
            return rc;
        p_ = SkipWhiteSpace(p_);
        const char16_t *valueAt = p_;
        if (*p_ == u'\'' || (*p_ >= u'0' && *p_ <= u'9') || *p_ == u'{') {
            if (IsListOperator(c.op))
                p_ = ReadValueListText(p_, c.value);
            else if (*p_ == u'\'' || *p_ == u'{')
                p_ = ReadValueText(p_, c.value), c.value = WString(valueAt, static_cast<std::size_t>(p_ - valueAt));
            else
                while (*p_ && !IsWhiteSpace(*p_) && *p_ != u')')
                    c.value.push_back(*p_++);
        } else {
            c.columns = true;
            c.right.at = p_;
            WString alias;
            p_ = ParseColumnReference(p_, c.right.table, c.right.column, alias);
            std::int32_t rc = c.right.table.empty() ? resolveColumn(c.right, DBERR_SQL_INVALID_COLUMN, DBERR_SQL_AMBIGUOUS_COLUMN)
                                                    : resolveColumn(c.right, DBERR_INVALID_COLUMN, 0);
            if (rc)
                return rc;
            if (c.left.tab != q_.from[0].table)
                std::swap(c.left, c.right);
        }
        if (c.value.size() > kUpdateValueLimit)
            return fail(DBERR_VALUE_DOES_NOT_FIT, valueAt);
        p_ = SkipWhiteSpace(p_);
        while (*p_ == u')')
            p_ = SkipWhiteSpace(p_ + 1), ++c.closes;
        const char16_t *wordAt = nullptr;
        WString word;
        const char16_t *after = readConnector(c, word, wordAt);
        if (!c.connector.empty()) {
            p_ = after;
        } else if (!word.empty()) {
            // The condition is stored before the word is judged, so the last condition is not lost
            // when ORDER, GROUP or FOR follows.
            q_.where.push_back(c);
            if (sameWord(word, u"order") || sameWord(word, u"group") || sameWord(word, u"for"))
                return DBSUCCESS; // the clause that follows
            return fail(DBERR_SQL_SYNTAX_ERROR, wordAt);
        }
        q_.where.push_back(c);
        p_ = SkipWhiteSpace(p_);
        // Parentheses behind a connector belong to the next condition, which takes them over from
        // opens.
        while (*p_ == u'(')
            p_ = SkipWhiteSpace(p_ + 1), ++opens;
    }
    return DBSUCCESS;
}

// Reads an optional case word and then the sort columns, each of which must be a plain item of the
// select list. The case word reaches beyond sorting: execute also applies it to DISTINCT and to
// grouping.
std::int32_t SelectParser::parseOrderBy()
{
    p_ = SkipWhiteSpace(p_);
    WString word;
    const char16_t *after = nextWord(p_, word);
    if (sameWord(word, u"insensitive") || sameWord(word, u"case-insensitive")) {
        q_.caseSensitive = false;
        p_ = after;
    } else if (sameWord(word, u"sensitive") || sameWord(word, u"case-sensitive")) {
        q_.caseSensitive = true;
        p_ = after;
    }
    return parseColumnList(DBERR_SQL_SYNTAX_ERROR, [&](Item &item) -> std::int32_t {
        const Item *selected = nullptr;
        // A sort column matches an item by alias or, for plain items, by column name; the first
        // match in the list is kept.
        for (const Item &s : q_.items)
            if (CompareNoCase(s.alias.c_str(), item.column.c_str()) == 0 ||
                (s.kind == SQL_PLAIN && CompareNoCase(s.column.c_str(), item.column.c_str()) == 0 &&
                 (item.table.empty() || s.tab == statementTable(item.table))))
                selected = selected ? selected : &s;
        // This second search finds aggregates by their argument, so with sum(price) selected
        // "order by price" fails as an aggregate in ORDER BY instead of as an unknown name.
        for (const Item &s : q_.items)
            if (!selected && s.kind != SQL_PLAIN && CompareNoCase(s.column.c_str(), item.column.c_str()) == 0)
                selected = &s;
        if (!selected)
            return fail(DBERR_SQL_SYNTAX_ERROR, item.at);
        if (selected->kind != SQL_PLAIN)
            return fail(DBERR_SQL_AGGR_IN_ORDER_BY, item.at);
        // The sort runs on the finished results, where the column goes by its alias.
        item.alias = selected->alias;
        p_ = SkipWhiteSpace(p_);
        WString direction;
        const char16_t *q = p_;
        while ((*q >= u'a' && *q <= u'z') || (*q >= u'A' && *q <= u'Z'))
            direction.push_back(*q++);
        // Only the first letters are compared, so "ascending" and "descending" work too. Any other
        // word is left unread: it may start the next clause.
        if (CompareNoCase(direction.substr(0, 3).c_str(), u"asc") == 0) {
            p_ = q;
        } else if (CompareNoCase(direction.substr(0, 4).c_str(), u"desc") == 0) {
            item.ascending = false;
            p_ = q;
        }
        q_.order.push_back(item);
        return DBSUCCESS;
    });
}

// A comma list of column references, each handed to each; an empty or
// over-long name fails with code.
std::int32_t SelectParser::parseColumnList(std::int32_t code, const std::function<std::int32_t(Item &)> &each)
{
    for (;;) {
        p_ = SkipWhiteSpace(p_);
        Item item;
        item.at = p_;
        WString alias;
        p_ = ParseColumnReference(p_, item.table, item.column, alias);
        if (item.column.empty() || !bounded(item.column))
            return fail(code, item.at);
        // The callback may move p_ on, as ORDER BY does for the sort direction, so the comma is
        // looked for only afterwards.
        if (std::int32_t rc = each(item))
            return rc;
        p_ = SkipWhiteSpace(p_);
        if (*p_ != u',')
            return DBSUCCESS;
        ++p_;
    }
}

// A group column may be the alias of a plain item or a column of a FROM table, with the alias
// tried first. The entry takes over the column behind the alias, because grouping works on the
// rows select, where real column names apply.
std::int32_t SelectParser::parseGroupBy()
{
    return parseColumnList(DBERR_SQL_INVALID_GROUP_COLUMN, [&](Item &item) -> std::int32_t {
        const Item *byAlias = nullptr;
        for (const Item &s : q_.items)
            if (s.kind == SQL_PLAIN && CompareNoCase(s.alias.c_str(), item.column.c_str()) == 0)
                byAlias = byAlias ? byAlias : &s;
        if (byAlias) {
            item.col = byAlias->col;
            item.tab = byAlias->tab;
            item.column = byAlias->column;
        } else if (std::int32_t rc = resolveColumn(item, DBERR_SQL_INVALID_COLUMN, DBERR_SQL_AMBIGUOUS_COLUMN)) {
            return rc;
        }
        q_.groups.push_back(item);
        return DBSUCCESS;
    });
}

// Reads the conditions on the grouped rows. The names are not resolved here: they are columns of
// the grouped results, which do not exist until execute has run GroupBy, so a wrong name shows up
// only in applyHaving.
std::int32_t SelectParser::parseHaving()
{
    p_ = SkipWhiteSpace(p_);
    if (*p_ == u'(')
        p_ = SkipWhiteSpace(p_ + 1);
    while (*p_) {
        Condition c;
        c.at = p_;
        p_ = ParseQualifiedColumnName(p_, c.left.table, c.left.column);
        // The name is read up to the closing parenthesis of an aggregate, so that is put back:
        // "sum(price" becomes "sum(price)", the alias resolveItems gives an unnamed aggregate.
        if (*p_ == u')') {
            c.left.column.push_back(u')');
            p_ = SkipWhiteSpace(p_ + 1);
        }
        if (!bounded(c.left.column))
            return fail(DBERR_INVALID_COL_NAME, c.at);
        if (std::int32_t rc = readOperator(c))
            return rc;
        p_ = SkipWhiteSpace(p_);
        // Unlike in WHERE, the value is handed to AddTextCompareTerm as an argument of its own and
        // not put back into a condition text, so a quoted one goes through ReadQuotedValue.
        if (IsListOperator(c.op)) {
            p_ = ReadValueListText(p_, c.value);
        } else if (*p_ == u'\'') {
            p_ = ReadQuotedValue(p_, c.value, kReadRoom);
        } else {
            while (*p_ && !IsWhiteSpace(*p_) && *p_ != u')')
                c.value.push_back(*p_++);
        }
        p_ = SkipWhiteSpace(p_);
        const char16_t *wordAt = nullptr;
        WString word;
        const char16_t *after = readConnector(c, word, wordAt);
        // No clause may follow HAVING, so a word that is neither a connector nor a closing
        // parenthesis is an error.
        if (c.connector.empty() && !word.empty() && word[0] != u')')
            return fail(DBERR_SQL_LOGOP_EXPECTED, wordAt);
        q_.having.push_back(c);
        if (c.connector.empty()) {
            // The ")" that closes the conditions ends HAVING with it.
            if (!word.empty())
                p_ = after;
            return DBSUCCESS;
        }
        p_ = SkipWhiteSpace(after);
    }
    return DBSUCCESS;
}

// The clauses after FROM, each in its place: WHERE, ORDER BY, GROUP BY with
// HAVING, FOR UPDATE; anything else, or a clause out of its place, fails.
std::int32_t SelectParser::parseClauses()
{
    // The order of these values is the order of the clauses, as the tests below compare with "<=".
    // ORDER BY is accepted up to AFTER_WHERE and GROUP BY up to AFTER_ORDER, so here ORDER BY
    // stands before GROUP BY. A new clause needs its stage in the right place.
    enum Stage { AFTER_FROM, AFTER_WHERE, AFTER_ORDER, AFTER_GROUP, AFTER_HAVING, AFTER_UPDATE };
    Stage stage = AFTER_FROM;
    for (;;) {
        p_ = SkipWhiteSpace(p_);
        if (!*p_)
            return DBSUCCESS;
        const char16_t *wordAt = p_;
        WString word;
        p_ = nextWord(p_, word);
        // Reads the second word of a two-word clause such as ORDER BY; the error points at that
        // second word.
        auto expect = [&](const char16_t *second, std::int32_t code) {
            const char16_t *secondAt = p_;
            WString next;
            p_ = nextWord(p_, next);
            return sameWord(next, second) ? DBSUCCESS : fail(code, secondAt);
        };
        if (sameWord(word, u"where") && stage == AFTER_FROM) {
            if (std::int32_t rc = parseWhere())
                return rc;
            stage = AFTER_WHERE;
        } else if (sameWord(word, u"order") && stage <= AFTER_WHERE) {
            if (std::int32_t rc = expect(u"by", DBERR_SQL_BY_EXPECTED))
                return rc;
            if (std::int32_t rc = parseOrderBy())
                return rc;
            stage = AFTER_ORDER;
        } else if (sameWord(word, u"group") && stage <= AFTER_ORDER) {
            if (std::int32_t rc = expect(u"by", DBERR_SQL_BY_EXPECTED))
                return rc;
            if (level_ > 0)
                return fail(DBERR_SQL_NESTED_GROUP_BY, wordAt);
            if (std::int32_t rc = parseGroupBy())
                return rc;
            stage = AFTER_GROUP;
        } else if (sameWord(word, u"having") && stage == AFTER_GROUP) {
            if (std::int32_t rc = parseHaving())
                return rc;
            stage = AFTER_HAVING;
        } else if (sameWord(word, u"for") && stage <= AFTER_ORDER) {
            if (std::int32_t rc = expect(u"update", DBERR_SQL_UPDATE_EXPECTED))
                return rc;
            // A cursor for update needs the outermost statement and a single FROM entry.
            if (level_ > 0 || q_.from.size() > 1)
                return fail(DBERR_SQL_NESTED_FOR_UPDATE, wordAt);
            q_.forUpdate = true;
            stage = AFTER_UPDATE;
        } else {
            return fail(DBERR_SQL_UNEXPECTED_TOKEN, wordAt);
        }
    }
}

// Removes the grouped rows that do not meet the HAVING conditions.
std::int32_t SelectParser::applyHaving(std::int32_t h)
{
    SelectHandle *s = SelectOfHandle(h);
    TableHandle *results = s->resultsTable;
    ExpressionHandle *e = nullptr;
    if (std::int32_t rc = NewExpressionHandle(results, &e))
        return fail(rc, q_.having[0].at);
    // Frees the expression on each way out, including the error returns in the loops below.
    struct FreeExpression {
        ExpressionHandle *e;
        ~FreeExpression() { FreeExpressionImpl(e); }
    } freeExpression{e};
    // Terms and connectors are added in the order they were written, and ValidateExpression checks
    // the whole before any row is touched.
    for (const Condition &c : q_.having) {
        if (std::int32_t rc = AddTextCompareTerm(e, c.left.column.c_str(), c.op, c.value.c_str()))
            return fail(rc, c.at);
        if (!c.connector.empty())
            if (std::int32_t rc = AddLogicalTerm(e, LookupLogicalOperator(c.connector.c_str())))
                return fail(rc, c.at);
    }
    if (std::int32_t rc = ValidateExpression(e))
        return fail(rc, q_.having[0].at);
    std::uint32_t n = 0;
    if (std::int32_t rc = QueryTableRowCount(results, &n))
        return fail(rc, q_.having[0].at);
    std::vector<unsigned char> row(results->rowBufferWidth + 8);
    // Runs from the last row to the first, so deleting a row cannot shift the numbers of those
    // still to be tested. Rows count from 1.
    for (std::int32_t r = static_cast<std::int32_t>(n); r >= 1; --r) {
        std::int32_t rc = ReadTableRow(results, r, row.data());
        // A row already marked as deleted is no error; it is passed over.
        if (rc == DBERR_RECORD_DELETED)
            continue;
        int match = 0;
        if (rc == DBSUCCESS)
            rc = MatchRowToExpression(e, row.data(), r, &match);
        if (rc == DBSUCCESS && !match)
            rc = DeleteTableRow(results, r);
        if (rc)
            return fail(rc, q_.having[0].at);
    }
    // For a driver table the deleted rows are packed out of the file, and the row count is read
    // again because the select keeps its own copy in storedRows.
    if (results->kind == TABLE_KIND_DRIVER) {
        if (std::int32_t rc = PackTableFile(results, 0))
            return fail(rc, q_.having[0].at);
        QueryTableRowCount(results, &n);
        s->storedRows = static_cast<std::int32_t>(n);
    }
    return DBSUCCESS;
}

// A name as an item of a condition text.
WString conditionName(const WString &name) { return u"[" + name + u"]"; }

// Writes one condition back as text for QuickExpression. The column is named without its table, so
// the text makes sense only for an expression on that table. It must not be used for a comparison
// of two columns, whose value is empty.
WString conditionText(const Condition &c)
{
    return (c.left.col ? conditionName(c.left.col->name) : WString(u"_RowId_")) + u" " + c.opText + u" " + c.value;
}

// Appends conditions in the shapes that group them to a condition text.
void appendConditions(WString &text, const std::vector<Condition> &where,
                      const std::vector<std::pair<std::size_t, ConditionShape>> &leaves)
{
    for (std::size_t k = 0; k < leaves.size(); ++k) {
        const ConditionShape &shape = leaves[k].second;
        // Blanks part them from the values, which would take them in.
        for (std::int32_t i = 0; i < shape.opens; ++i)
            text += u"( ";
        text += conditionText(where[leaves[k].first]);
        for (std::int32_t i = 0; i < shape.closes; ++i)
            text += u" )";
        if (k + 1 < leaves.size())
            text += shape.orNext ? u" or " : u" and ";
    }
}

// The WHERE of a statement on one table: every condition on its table in
// one text. A comparison of two columns has no place in that text; it is
// refused rather than left out.
std::int32_t SelectParser::whereOfOneTable(WString &text)
{
    // An "or" behind the last condition has no right side.
    if (!q_.where.empty() && q_.where.back().connector == u"or")
        return fail(DBERR_SQL_UNSUPPORTED_SYNTAX, q_.where.back().at);
    std::vector<const Condition *> plain;
    for (const Condition &c : q_.where) {
        if (c.columns)
            return fail(DBERR_SQL_UNSUPPORTED_SYNTAX, c.at);
        if (c.left.tab != q_.from[0].table)
            return fail(DBERR_SQL_COLUMN_NOT_IN_TABLES, c.at);
        plain.push_back(&c);
    }
    // Their parentheses count only when they pair up among them.
    bool grouped = true;
    std::int32_t depth = 0;
    // The depth may not go below 0 on the way and must end at 0. In "a = 1) and (b = 2" the sum is
    // 0 at the end, but it is -1 after the first condition, so no parentheses are written at all.
    for (const Condition *c : plain) {
        depth += c->opens;
        depth -= c->closes;
        grouped = grouped && depth >= 0;
    }
    grouped = grouped && depth == 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const Condition &c = *plain[i];
        for (std::int32_t k = 0; grouped && k < c.opens; ++k)
            text += u"( ";
        text += conditionText(c);
        for (std::int32_t k = 0; grouped && k < c.closes; ++k)
            text += u" )";
        if (i + 1 < plain.size())
            text += u" " + (c.connector.empty() ? WString(u"and") : c.connector) + u" ";
    }
    return DBSUCCESS;
}

// The WHERE of a join, split at the "and"s that hold it together at the
// top: the first link of each joined table with the first table makes its
// join term; the conditions of one table go to that table (the first
// table's expression or the term's filter); the rest is tested on every
// joined row. A joined table whose links stand only inside an "or" joins
// every row (crossed), the whole WHERE filtering the combinations.
std::int32_t SelectParser::splitWhere(std::vector<WString> &texts, std::vector<const Condition *> &links,
                                      std::vector<bool> &crossed, std::vector<CrossCondition> &cross)
{
    // Gives the size of the FROM list for a table that is not in it, which the loop below uses as
    // its check. After that loop the result can serve as an index.
    auto indexOf = [&](const TableHandle *t) {
        std::size_t i = 0;
        while (i < q_.from.size() && q_.from[i].table != t)
            ++i;
        return i;
    };
    std::vector<ConditionShape> shapes;
    for (const Condition &c : q_.where) {
        if (indexOf(c.left.tab) == q_.from.size() || (c.columns && indexOf(c.right.tab) == q_.from.size()))
            return fail(DBERR_SQL_COLUMN_NOT_IN_TABLES, c.at);
        shapes.push_back(ConditionShape{c.opens, c.closes, c.connector == u"or"});
    }
    if (q_.where.empty())
        return DBSUCCESS;
    ConditionNode root;
    // Parentheses that do not pair up are left out, as on one table.
    if (!BuildConditionTree(shapes, root)) {
        for (ConditionShape &s : shapes)
            s.opens = s.closes = 0;
        if (!BuildConditionTree(shapes, root))
            return fail(DBERR_SQL_SYNTAX_ERROR, q_.where[0].at);
    }
    std::vector<const ConditionNode *> conjuncts;
    // Only parts held together by "and" at the top can be handled one by one. With an "or" at the
    // top the whole WHERE is a single part, because no side of it may filter alone. The pointers
    // refer into root, which must not change from here on.
    if (root.kind == ConditionNode::ALL)
        for (const ConditionNode &part : root.parts)
            conjuncts.push_back(&part);
    else
        conjuncts.push_back(&root);
    for (const ConditionNode *node : conjuncts) {
        auto leaves = FlattenConditionTree(*node);
        const Condition &head = q_.where[leaves[0].first];
        // Only a condition standing alone can become a link, with the first table on its left. One
        // link per joined table is kept: in "a.id = b.id and a.day = b.day" the first makes the
        // join term and the second is tested on the joined rows.
        if (leaves.size() == 1 && head.columns && head.left.col && head.right.col) {
            std::size_t r = indexOf(head.right.tab);
            if (indexOf(head.left.tab) == 0 && r > 0 && !links[r]) {
                links[r] = &head;
                continue;
            }
        }
        // A group gets parentheses of its own among the others.
        if (leaves.size() > 1) {
            ++leaves.front().second.opens;
            ++leaves.back().second.closes;
        }
        // A part goes to one table only when none of its conditions compares two columns and they
        // all name the same table. Testing it there sorts rows out before they are joined.
        bool oneTable = true;
        for (const auto &[i, shape] : leaves)
            oneTable = oneTable && !q_.where[i].columns && q_.where[i].left.tab == head.left.tab;
        if (oneTable) {
            WString &text = texts[indexOf(head.left.tab)];
            if (!text.empty())
                text += u" and ";
            appendConditions(text, q_.where, leaves);
            continue;
        }
        for (const auto &[i, shape] : leaves) {
            const Condition &c = q_.where[i];
            CrossCondition cc;
            std::size_t l = indexOf(c.left.tab);
            if (c.columns) {
                if (!c.left.col)
                    return fail(DBERR_SQL_SYNTAX_ERROR, c.at);
                std::size_t r = indexOf(c.right.tab);
                if (std::int32_t rc = MakeColumnCrossCondition(l, c.left.col, c.op, r, c.right.col, cc))
                    return fail(rc, c.at);
                // A link inside an "or" joins every row of its joined table.
                if (node->kind == ConditionNode::ANY)
                    crossed[l] = crossed[r] = true;
            } else {
                std::int32_t htest = 0;
                // Each remaining condition on a value becomes a small expression on its own table.
                // The handle is given up straight away, while the expression itself lives on in
                // cc.test.
                if (std::int32_t rc = ops::QuickExpression(q_.from[l].handle, conditionText(c).c_str(), &htest))
                    return fail(rc, c.at);
                cc.table = l;
                checkHandleAs(htest, HT_HEXP, cc.test);
                releaseHandle(htest);
            }
            cc.shape = shape;
            cross.push_back(cc);
        }
    }
    return DBSUCCESS;
}

// Carries out the parsed statement in a fixed order: WHERE, the join, the select, grouping with
// HAVING, and the sort. The select's handle goes into *st_.handle as soon as it exists, so an
// error in grouping or sorting returns with the handle set, which run uses to decide whether
// nested selects are still its own to free.
std::int32_t SelectParser::execute()
{
    TableHandle *first = q_.from[0].table;
    std::vector<WString> texts(q_.from.size());
    std::vector<const Condition *> links(q_.from.size(), nullptr);
    std::vector<bool> crossed(q_.from.size(), false);
    std::vector<CrossCondition> cross;
    // Frees the tests of the cross conditions on an early return. Once the join has taken them the
    // list is cleared, so nothing is freed twice.
    struct FreeCross {
        std::vector<CrossCondition> &list;
        ~FreeCross()
        {
            for (CrossCondition &c : list)
                if (c.test)
                    FreeExpressionImpl(c.test);
        }
    } freeCross{cross};
    if (q_.from.size() == 1) {
        if (std::int32_t rc = whereOfOneTable(texts[0]))
            return rc;
    } else if (std::int32_t rc = splitWhere(texts, links, crossed, cross)) {
        return rc;
    }
    HandleToken<ops::FreeExpression> expression;
    // A reference into the token, so the handle QuickExpression stores lands where the token can
    // look after it. It is passed on as it is when there is no text for the first table.
    std::int32_t &hexp = expression.h;
    if (!texts[0].empty())
        if (std::int32_t rc = ops::QuickExpression(q_.from[0].handle, texts[0].c_str(), &hexp))
            return fail(rc, q_.where.empty() ? p_ : q_.where[0].at);
    bool aggregates = false, distinctAggregate = false, onlyCounts = true;
    for (const Item &item : q_.items) {
        aggregates = aggregates || item.kind != SQL_PLAIN;
        distinctAggregate = distinctAggregate || item.distinct;
        onlyCounts = onlyCounts && item.kind == SQL_COUNT && !item.distinct;
    }
    std::int32_t flags = (q_.distinct ? SELF_DISTINCT : 0) | (q_.caseSensitive ? 0 : SELF_NOCASE_FLAG);
    // Groups read rows: a made table only for the groups themselves.
    std::int32_t kind = aggregates && q_.kind == 2 ? 1 : q_.kind;
    std::int32_t limit = q_.limit;
    WString columns;
    for (const Item &item : q_.items) {
        if (item.kind == SQL_COUNT && !item.distinct) {
            // count(*) has to see all rows, so it sets aside the default of 1000 and any maxrows
            // option.
            limit = -1;
            continue;
        }
        // In a join only the first table's columns go into this list; those of the other tables
        // are given to their join terms below.
        if (q_.from.size() > 1 && item.tab != first)
            continue;
        if (!columns.empty())
            columns += u",";
        columns += item.col->name;
    }
    if (distinctAggregate)
        flags |= SELF_DISTINCT;
    JoinHandle *join = nullptr;
    HandleToken<ops::FreeJoin> joinToken;
    std::int32_t &hjoin = joinToken.h;
    if (q_.from.size() > 1) {
        if (std::int32_t rc = NewJoinHandle(first, &join))
            return fail(rc, p_);
        hjoin = handleOf(join);
        for (std::size_t t = 1; t < q_.from.size(); ++t) {
            const Condition *link = links[t];
            // A table that WHERE does not tie to the first one is an error, not an unasked
            // combination of all rows.
            if (!link && !crossed[t])
                return fail(DBERR_SQL_SYNTAX_ERROR, q_.from[t].at);
            WString list;
            for (const Item &item : q_.items)
                if (item.tab == q_.from[t].table && item.col)
                    list += (list.empty() ? u"" : u",") + WString(item.col->name);
            if (list.empty())
                return fail(DBERR_SQL_NO_JOIN_COLUMNS, q_.from[t].at);
            const char16_t *termAt = link ? link->at : q_.from[t].at;
            // With a link the term compares the link's two columns; without one it joins every row
            // and leaves the selection to the cross conditions.
            if (std::int32_t rc = link ? AppendJoinTerm(join, link->left.col->name, link->op, q_.from[t].table,
                                                        link->right.col->name, list.c_str())
                                       : AppendCrossTerm(join, q_.from[t].table, list.c_str()))
                return fail(rc, termAt);
            join->terms.back().joinedToken = q_.from[t].handle;
            // Conditions on this joined table alone become the filter of its term. The expression
            // is detached from its handle first, and nothing in this function frees it after the
            // term has it.
            if (!texts[t].empty()) {
                std::int32_t hfilter = 0;
                if (std::int32_t rc = ops::QuickExpression(q_.from[t].handle, texts[t].c_str(), &hfilter))
                    return fail(rc, termAt);
                ExpressionHandle *filter = nullptr;
                checkHandleAs(hfilter, HT_HEXP, filter);
                releaseHandle(hfilter);
                SetJoinTermFilter(join, join->terms.size() - 1, filter);
            }
        }
        if (std::int32_t rc = SetJoinCrossConditions(join, std::move(cross)))
            return fail(rc, q_.where.empty() ? p_ : q_.where[0].at);
        // The standard does not say what a moved-from vector holds, so it is emptied before the
        // guard above runs over it.
        cross.clear();
        // A join knows no dynamic form here: both the dynaset and the tableset option make a
        // table.
        if (kind != 0)
            flags |= SELF_MAKETABLE;
    } else {
        if (kind == 1)
            flags |= SELF_DYNAMIC;
        else if (kind == 2)
            flags |= SELF_MAKETABLE;
    }
    // The list is empty when no item comes from the first table, as with a lone count(*). Its
    // first column then stands in, and DISTINCT must go: 100 rows with 3 different values in that
    // column would otherwise count as 3.
    if (columns.empty()) {
        columns = first->columns[0].name;
        flags = (flags | SELF_DYNAMIC) & ~(SELF_DISTINCT | SELF_CALLBACK | SELF_MAKETABLE);
    }
    std::int32_t h = 0;
    std::int32_t rc = q_.from[0].nested
                          ? ops::SelectFromResultsImpl(q_.from[0].handle, columns.c_str(), hexp, hjoin, flags, limit, &h, 0)
                          : ops::SelectRows(q_.from[0].handle, columns.c_str(), hexp, hjoin, flags, limit, &h, 0);
    if (rc)
        return fail(rc, q_.from[0].at);
    *st_.handle = h;
    // The new select now has charge of the nested select it reads from, so the two go together.
    if (q_.from[0].nested)
        SelectOfHandle(h)->options |= SELECT_DROP_BASE;
    if (aggregates) {
        // The items are written out as a function list for GroupBy: sum(price) as total and city
        // give "sum(price) as [total], city as [city]". Without GROUP BY the second text is empty.
        WString functions, groups;
        for (const Item &item : q_.items) {
            if (!functions.empty())
                functions += u", ";
            if (item.kind != SQL_PLAIN)
                functions += item.function + u"(" + (item.distinct ? u"distinct " : u"") + item.column + u")";
            else
                functions += item.col->name;
            functions += u" as [" + item.alias + u"]";
        }
        for (const Item &g : q_.groups)
            groups += (groups.empty() ? u"" : u", ") + WString(g.col ? g.col->name : g.column.c_str());
        // This uses the option as written, q_.kind, and not the local kind, which was lowered for
        // the rows select. Here the grouped result gets its made table.
        std::int32_t groupFlags = (q_.caseSensitive ? 0 : SELF_NOCASE_FLAG) | (q_.kind == 2 ? SELF_MAKETABLE : 0);
        std::int32_t grouped = 0;
        if ((rc = ops::GroupBy(h, functions.c_str(), groups.c_str(), groupFlags, &grouped)))
            return fail(rc, q_.items[0].at);
        // The grouped select takes over the rows select beneath it. From here on h is the grouped
        // one, so HAVING and the sort work on groups.
        SelectOfHandle(grouped)->options |= SELECT_DROP_BASE;
        h = grouped;
        *st_.handle = h;
        if (!q_.having.empty())
            if ((rc = applyHaving(h)))
                return rc;
    } else if (DataSetHandle *ds = ResultsDataSetOf(SelectOfHandle(h)); ds && !(flags & SELF_MAKETABLE)) {
        // Stops at the shorter of the two lists. An alias equal to the column's own name needs no
        // entry, and a longer one is bounded to the 32 given here.
        for (std::size_t i = 0; i < q_.items.size() && static_cast<std::int32_t>(i) < ds->columnCount; ++i)
            if (CompareNoCase(q_.items[i].alias.c_str(), ds->columns[i].column->name) != 0)
                CopyWideBounded(ds->columns[i].alias, q_.items[i].alias.c_str(), 32);
    }
    // Sorting comes last, so it sees the grouped rows that are left after HAVING. The list names
    // the results' columns, for example "[city] asc, [name] desc".
    if (!q_.order.empty()) {
        WString list;
        for (const Item &o : q_.order)
            list += (list.empty() ? u"" : u", ") + conditionName(o.alias) + (o.ascending ? u" asc" : u" desc");
        if ((rc = ops::SortResults(h, list.c_str(), q_.caseSensitive ? 0 : 2)))
            return fail(rc, q_.order[0].at);
    }
    return DBSUCCESS;
}

// Runs the steps in their fixed order, each only if those before it succeeded, and then settles
// who owns the result. On success the caller gets the select's handle, or 0 after INTO.
std::int32_t SelectParser::run()
{
    if (!st_.handle)
        return DBERR_NULL_HSELECT;
    std::int32_t rc = parseOptions();
    if (rc == DBSUCCESS)
        rc = parseItems();
    if (rc == DBSUCCESS)
        rc = parseFrom();
    if (rc == DBSUCCESS)
        rc = resolveItems();
    if (rc == DBSUCCESS)
        rc = parseClauses();
    // The tables stay read-locked while the select, grouping and sort run.
    std::vector<TableHandle *> locked;
    if (rc == DBSUCCESS)
        for (const FromTable &f : q_.from) {
            // Only tables whose lock was obtained go into locked, so when one is refused the loop
            // below releases just those before it.
            if ((rc = AcquireTableLock(f.table, u'R', u'R')))
                break;
            locked.push_back(f.table);
        }
    if (rc == DBSUCCESS)
        rc = execute();
    // Runs on success and on failure, in reverse order of locking. Comparing before the decrement
    // takes effect keeps the unsigned index from wrapping on an empty list.
    for (std::size_t i = locked.size(); i-- > 0;)
        ReleaseTableLock(locked[i]);
    // Not 0 on an error means that the select was made and a later step failed; it is then left to
    // the caller through *st_.handle.
    std::int32_t h = *st_.handle;
    if (rc) {
        // Nested selects not yet taken over by a select of this statement go now.
        if (!h)
            for (std::int32_t n : nestedSelects_)
                if (SelectOfHandle(n))
                    ops::FreeSelect(n);
        return rc;
    }
    SelectHandle *s = SelectOfHandle(h);
    if (q_.forUpdate)
        if ((rc = AssignSelectCursorName(st_.db, s)))
            return fail(rc, p_);
    std::int32_t count = 0;
    // The count is taken before INTO frees the select it is read from.
    ops::QuerySelectCount(h, &count, nullptr);
    if (q_.hasInto) {
        if (FindOpenTable(st_.db, q_.into.c_str()))
            return fail(DBERR_SQL_INTO_TABLE_EXISTS, p_);
        // The results table becomes the INTO table under its new name. The select is then freed
        // and the handle set to 0, so the caller gets a table and a row count but no select.
        if ((rc = ops::RenameResultsTable(h, q_.into.c_str())))
            return fail(rc, p_);
        st_.db->flags |= DBF_CATALOG_CHANGED;
        ops::FreeSelect(h);
        *st_.handle = 0;
    }
    // Only the outermost statement reports to the user; a nested one returns its handle and leaves
    // the message alone.
    if (level_ == 0)
        return st_.succeed(u"%d row%s selected", count, count == 1 ? u"" : u"s");
    return DBSUCCESS;
}

} // namespace

// Entry point for the statement and, through nestedSelect, for each select inside it. The handle
// is set to 0 first, so after an early error the caller does not find an old value there. The text
// starts behind the word "select".
std::int32_t SqlSelect(std::int32_t level, Statement &st)
{
    if (st.handle)
        *st.handle = 0;
    // For a remote database nothing is parsed here, nested selects included. The message and
    // offset come from the server, and an error that comes back is placed at the start of the
    // text.
    if (st.db && (st.db->flags & DBF_REMOTE)) {
        // The server reads the statement and makes the select.
        if (!st.handle)
            return DBERR_NULL_HSELECT;
        SelectHandle *s = nullptr;
        std::int32_t offset = 0;
        std::int32_t rc = remote::RemoteSqlSelect(st.db, st.text, &st.message, &offset, &s);
        if (rc)
            return st.fail(rc, st.text);
        st.offset = offset;
        *st.handle = handleOf(s);
        return DBSUCCESS;
    }
    SelectParser parser(level, st);
    return parser.run();
}

} // namespace karstx::query
