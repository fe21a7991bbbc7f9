/*
 * Joins a select's base rows to rows of other tables. A join handle holds a list of terms, either
 * linked to the base table by a pair of columns or open with at most a filter, and it may also
 * hold a tree of cross conditions over the tables' rows. For one base row an inner select runs per
 * term, then the matches are combined depth first, tested against the tree and copied into one
 * shared data-set row that is stored after each accepted combination. The data set must come from
 * AllocJoinDataSet, which records where each term's columns begin. The remaining code builds joins
 * from text or handles, and validates, locks and frees them.
 */
#include "karstx/query/Joins.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>

#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstFormat.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstHeldRows.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/rows/KarstLongValues.h"
#include "karstx/query/RowMatching.h"
#include "karstx/query/TextReaders.h"

namespace karstx::query {

namespace ct = karstx::coltype;

namespace {

// Checks by address that column lies inside the table's current column array, without reading the
// column itself, so it can be asked about a pointer that may be out of date. A null table or
// column gives false, which ValidateJoin relies on for terms without a link.
bool columnOf(const TableHandle *table, const TableColumn *column)
{
    return table && column && table->columns && column >= table->columns &&
           column < table->columns + table->columnCount;
}

// Counters compare as dwords and update counts as words.
std::uint32_t joinTypeOf(std::uint32_t type)
{
    if (type == ct::CT_COUNTER)
        return ct::CT_DWORD;
    if (type == ct::CT_UPDATECOUNT)
        return ct::CT_WORD;
    return type;
}

// Stored bytes of one column become the comparison value for the other, so width and decimals must
// agree as well as the type. A counter therefore joins a dword column, provided these two also
// match.
bool joinColumnsMatch(const TableColumn *a, const TableColumn *b)
{
    return a->width == b->width && a->decimals == b->decimals && joinTypeOf(a->type) == joinTypeOf(b->type);
}

// The operator seen from the joined side.
std::int32_t turnedOperator(std::int32_t op)
{
    // A join reads "base value op joined column", but the comparison is built with the joined
    // column on the left. Base < joined becomes joined > base, so OP_LT turns into OP_GT. Equality
    // and inequality read the same from both sides, and 0 tells the callers that the operator
    // cannot be used.
    switch (op) {
    case OP_EQ: case OP_NE: return op;
    case OP_LT: return OP_GT;
    case OP_GT: return OP_LT;
    case OP_LE: return OP_GE;
    case OP_GE: return OP_LE;
    default: return 0;
    }
}

// Types whose row bytes are copied as UTF-16 characters and given a terminator by joiningValue;
// long types are dealt with before this test, and the rest are copied as raw bytes.
bool isStoredText(std::uint32_t type)
{
    return type == ct::CT_CHAR || type == ct::CT_NUMERIC || type == ct::CT_DATE || type == ct::CT_TIME ||
           type == ct::CT_TIMESTAMP || type == ct::CT_BOOLEAN || type == ct::CT_DECIMAL;
}

// The base row's value of the joining column in the form a comparison term
// takes: texts terminated at their declared width, long texts loaded,
// everything else as stored.
std::int32_t joiningValue(DatabaseHandle *db, const TableColumn *c, const unsigned char *baseRow,
                          std::vector<unsigned char> &value)
{
    const unsigned char *at = baseRow + c->rowOffset;
    if (ct::isLong(c->type)) {
        // The row holds a four-byte reference to the long text, copied out because the offset need
        // not be aligned. A reference of 0 skips the load and compares as empty text.
        std::uint32_t ref = 0;
        std::memcpy(&ref, at, 4);
        std::u16string text;
        if (ref) {
            // The text is loaded through the table that the column itself names, which is looked
            // up here rather than passed in by the caller.
            TableHandle *source = FindPhysicalTable(c->table);
            if (!source)
                return DBERR_INVALID_TABLE;
            char16_t *loaded = nullptr;
            if (std::int32_t rc = LoadVardataText(db, &source->vardata, ref, &loaded))
                return rc;
            if (loaded)
                text = loaded;
            std::free(loaded);
        }
        // One character more than the text holds, zero filled, gives the terminator: a text of 2
        // characters takes 6 bytes, the last two zero.
        value.assign((text.size() + 1) * 2, 0);
        std::memcpy(value.data(), text.data(), text.size() * 2);
        return DBSUCCESS;
    }
    if (isStoredText(c->type)) {
        std::size_t chars = c->type == ct::CT_BOOLEAN ? 1 : c->width;
        // The declared width is capped by the bytes the column has in the row, so the copy stays
        // inside it. A width of 10 with only 8 bytes would copy 4 characters.
        chars = std::min<std::size_t>(chars, c->byteWidth / 2);
        value.assign((chars + 1) * 2, 0);
        std::memcpy(value.data(), at, chars * 2);
        return DBSUCCESS;
    }
    value.assign(at, at + c->byteWidth);
    // Two zero bytes follow the stored value, so a reader that takes it as UTF-16 text meets a
    // terminator.
    value.resize(value.size() + 2, 0);
    return DBSUCCESS;
}

// "and (" the filter's terms ")" after the join's own comparison.
std::int32_t appendFilter(ExpressionHandle *e, const ExpressionHandle *filter)
{
    if (std::int32_t rc = AddLogicalTerm(e, LOGOP_AND))
        return rc;
    // The parentheses keep an "or" of the filter from escaping the link. With "and" binding first,
    // k = 5 and a = 1 or b = 2 would let through rows with b = 2 whatever their k.
    if (std::int32_t rc = AddOpenParenTerm(e))
        return rc;
    for (std::int32_t i = 0; i < filter->termCount; ++i) {
        // The struct copy still points at the filter's value, so the value is duplicated before
        // the term is appended. The filter stays with the join for later base rows, while the new
        // expression is freed after one inner select.
        ExpTerm copy = filter->terms[i];
        if (copy.value && copy.valueSize > 0) {
            copy.value = std::malloc(static_cast<std::size_t>(copy.valueSize));
            if (!copy.value)
                return DBERR_MEMORY_ALLOC;
            std::memcpy(copy.value, filter->terms[i].value, static_cast<std::size_t>(copy.valueSize));
        } else {
            copy.value = nullptr;
        }
        // A term that was not appended still has its value owned here; once appended, the value
        // goes with the expression.
        if (std::int32_t rc = AppendExpressionTerm(e, copy)) {
            std::free(copy.value);
            return rc;
        }
    }
    return AddCloseParenTerm(e);
}

// An expression over table holding one comparison of column with the
// value that valueColumn has in valueRow, the operator turned for column's
// side.
std::int32_t columnComparison(DatabaseHandle *db, TableHandle *table, TableColumn *column, std::int32_t op,
                              const TableColumn *valueColumn, const unsigned char *valueRow, ExpressionHandle **out)
{
    *out = nullptr;
    std::int32_t turned = turnedOperator(op);
    // Refused before any value is loaded or any handle is made, so this path has nothing to
    // release.
    if (!turned)
        return DBERR_INVALID_OP;
    std::vector<unsigned char> value;
    if (std::int32_t rc = joiningValue(db, valueColumn, valueRow, value))
        return rc;
    ExpressionHandle *e = nullptr;
    if (std::int32_t rc = NewExpressionHandle(table, &e))
        return rc;
    if (std::int32_t rc = AddCompareTerm(e, column, turned, value.data())) {
        FreeExpressionImpl(e);
        return rc;
    }
    // Marked as validated here because the single comparison is complete. A caller that appends
    // more terms has to validate the expression again, as runTermSelect does.
    e->validated = 1;
    *out = e;
    return DBSUCCESS;
}

// The inner select of one term for one base row: the joined rows whose
// joined column compares with the base row's joining column, or, for a
// term without a link, every joined row its filter lets through.
std::int32_t runTermSelect(SelectHandle *s, const JoinTerm &term, const unsigned char *baseRow, std::int32_t limit,
                           SelectHandle **inner)
{
    *inner = nullptr;
    ExpressionHandle *e = nullptr;
    std::int32_t rc = DBSUCCESS;
    bool filtered = term.filter && term.filter->termCount > 0;
    // A linked term gets a fresh expression, since the value compared with changes with each base
    // row. Its filter is appended as a copy and the whole is validated again, the earlier mark
    // covering just the comparison.
    if (term.joining) {
        rc = columnComparison(s->database, term.joinedTable, term.joined, term.op, term.joining, baseRow, &e);
        if (rc == DBSUCCESS && filtered && (rc = appendFilter(e, term.filter)) == DBSUCCESS)
            rc = ValidateExpression(e);
    }
    if (rc == DBSUCCESS) {
        // The names are listed in the order of the term's columns, so column k of the inner
        // results is column k of the term. copyTermColumns depends on that order.
        std::u16string names;
        for (const TableColumn *c : term.columns) {
            if (!names.empty())
                names += u',';
            names += c->name;
        }
        // A term without a link passes its own filter straight to the select, and that filter may
        // be null, in which case no condition narrows the joined rows.
        rc = RunSelect(s->database, term.joinedTable, names.c_str(), term.joining ? e : term.filter, nullptr, 0, limit,
                       inner, 0);
    }
    // The inner select keeps its expression only for the scan.
    if (*inner)
        (*inner)->expression = nullptr;
    // Frees just the expression built here. The filter of a term without a link belongs to the
    // join and is used again for the next base row.
    if (e)
        FreeExpressionImpl(e);
    return rc;
}

// What the cross conditions say of a combination whose later tables may
// not be chosen yet.
enum class Verdict { NO, YES, OPEN };

// The rows of one results row that its cross conditions read, each read
// once while it stays the current row of its table, and the comparisons of
// two columns, each built again only when its value row changes.
class CrossRows {
public:
    // Made anew for each base row, so base row and id stay fixed for its lifetime, while the
    // joined rows change from one call of meets to the next.
    CrossRows(const JoinHandle *join, DatabaseHandle *db, const unsigned char *baseRow, std::int32_t baseRowId)
        : join_(join), db_(db), baseRow_(baseRow), baseRowId_(baseRowId), rows_(join->terms.size()),
          loaded_(join->terms.size(), 0), comparisons_(join->cross.size(), nullptr),
          builtFor_(join->cross.size(), 0)
    {
    }
    // Releases the comparisons built here; a condition's own test expression belongs to the join
    // and is left alone.
    ~CrossRows()
    {
        for (ExpressionHandle *e : comparisons_)
            if (e)
                FreeExpressionImpl(e);
    }
    // A copy would hold the same expression pointers, and both destructors would free them.
    CrossRows(const CrossRows &) = delete;
    CrossRows &operator=(const CrossRows &) = delete;

    // Whether the results row of these joined row ids meets the conditions,
    // the rows of the tables after `chosen` still open.
    std::int32_t meets(const std::vector<std::int32_t> &joinedIds, std::size_t chosen, Verdict &result)
    {
        // Tables are numbered with the base as 0 and the term at index t as t + 1, so chosen 1
        // means that the base row and the first joined row are known. Entries of joinedIds beyond
        // that may be left from an earlier combination and are not looked at.
        ids_ = &joinedIds;
        chosen_ = chosen;
        return evaluate(join_->crossTree, result);
    }

private:
    const JoinHandle *join_;
    DatabaseHandle *db_;
    const unsigned char *baseRow_;
    std::int32_t baseRowId_;
    const std::vector<std::int32_t> *ids_ = nullptr;
    std::size_t chosen_ = 0;
    // One row buffer per term, empty until that table's row is first needed.
    std::vector<std::vector<unsigned char>> rows_;
    // The row id whose bytes stand in the buffer of the same term, or 0 when no read has
    // succeeded.
    std::vector<std::int32_t> loaded_;
    // Indexed like the join's cross conditions; an entry stays null where the condition brings its
    // own test or has not yet been reached.
    std::vector<ExpressionHandle *> comparisons_;
    // The id of the value row each comparison was built for, compared before the comparison is
    // used again.
    std::vector<std::int32_t> builtFor_;

    TableHandle *tableOf(std::size_t table) const
    {
        return table == 0 ? join_->baseTable : join_->terms[table - 1].joinedTable;
    }
    std::int32_t row(std::size_t table, const unsigned char *&at, std::int32_t &id)
    {
        if (table == 0) {
            at = baseRow_;
            id = baseRowId_;
            return DBSUCCESS;
        }
        std::size_t t = table - 1;
        if (t >= join_->terms.size() || t >= ids_->size())
            return DBERR_INVALID_HJOIN;
        id = (*ids_)[t];
        // The empty check covers the first use, when the initial 0 in loaded_ says nothing about
        // the buffer.
        if (loaded_[t] != id || rows_[t].empty()) {
            rows_[t].assign(join_->terms[t].joinedTable->rowBufferWidth + 8, 0);
            // Cleared before the read, so that after a failure the half-filled buffer is not taken
            // for the row it held before.
            loaded_[t] = 0;
            if (std::int32_t rc = ReadTableRow(join_->terms[t].joinedTable, id, rows_[t].data()))
                return rc;
            loaded_[t] = id;
        }
        at = rows_[t].data();
        return DBSUCCESS;
    }
    std::int32_t leaf(std::size_t i, Verdict &result)
    {
        const CrossCondition &c = join_->cross[i];
        // A test needs the row of one table, a comparison of two columns needs both. With tables 0
        // and 1 chosen, a comparison of columns in tables 1 and 2 stays open until table 2 has a
        // row.
        if (c.table > chosen_ || (!c.test && c.valueTable > chosen_)) {
            result = Verdict::OPEN;
            return DBSUCCESS;
        }
        ExpressionHandle *test = c.test;
        if (!test) {
            const unsigned char *valueRow = nullptr;
            std::int32_t valueId = 0;
            if (std::int32_t rc = row(c.valueTable, valueRow, valueId))
                return rc;
            // The comparison contains the value row's value as a constant, so it is rebuilt when
            // that row changes. If the value comes from the base row, it is built once and then
            // tested against many joined rows.
            if (!comparisons_[i] || builtFor_[i] != valueId) {
                if (comparisons_[i])
                    FreeExpressionImpl(comparisons_[i]);
                comparisons_[i] = nullptr;
                if (std::int32_t rc = columnComparison(db_, tableOf(c.table), c.column, c.op, c.valueColumn, valueRow,
                                                       &comparisons_[i]))
                    return rc;
                // Recorded after the build has succeeded, so the id stands for a comparison that
                // exists.
                builtFor_[i] = valueId;
            }
            test = comparisons_[i];
        }
        const unsigned char *at = nullptr;
        std::int32_t id = 0;
        if (std::int32_t rc = row(c.table, at, id))
            return rc;
        int match = 0;
        if (int rc = MatchRowToExpression(test, at, id, &match))
            return rc;
        result = match ? Verdict::YES : Verdict::NO;
        return DBSUCCESS;
    }
    // Parts are tested in order until one settles the group.
    std::int32_t evaluate(const ConditionNode &n, Verdict &result)
    {
        if (n.kind == ConditionNode::LEAF)
            return n.leaf < join_->cross.size() ? leaf(n.leaf, result) : DBERR_INVALID_EXPRESSION;
        // YES settles an "any" group and NO settles an "all" group; without such a part the group
        // has the opposite verdict, or OPEN if some part is open. "All" of OPEN and NO is NO, so
        // the combination is dropped before a later table is read, while "any" of NO and OPEN is
        // OPEN.
        Verdict settles = n.kind == ConditionNode::ANY ? Verdict::YES : Verdict::NO;
        result = n.kind == ConditionNode::ANY ? Verdict::NO : Verdict::YES;
        for (const ConditionNode &part : n.parts) {
            Verdict v = Verdict::OPEN;
            if (std::int32_t rc = evaluate(part, v))
                return rc;
            if (v == settles) {
                result = settles;
                return DBSUCCESS;
            }
            // The loop goes on after an open part, because a later one may still settle the group.
            if (v == Verdict::OPEN)
                result = Verdict::OPEN;
        }
        return DBSUCCESS;
    }
};

// The row id a memory results row carries after its bytes.
std::int32_t innerRowId(const SelectHandle *inner, const unsigned char *row)
{
    auto *ds = static_cast<const DataSetHandle *>(inner->storeDataSet);
    std::int32_t id = 0;
    // Copied bytewise because the offset after the row's bytes need not suit an integer. The id is
    // the row's number in the joined table, which CrossRows uses to read the full row, including
    // columns the term did not select.
    std::memcpy(&id, row + MemoryRowIdOffset(ds->rowBufferWidth), sizeof id);
    return id;
}

// Copies the term's columns of an inner results row into the data-set row.
void copyTermColumns(DataSetHandle *ds, std::int32_t start, const SelectHandle *inner, const unsigned char *innerRow)
{
    auto *innerDs = static_cast<const DataSetHandle *>(inner->storeDataSet);
    // Position k of the inner results goes to start + k: with start 3, the first inner column
    // lands in column 3 of the results. The length is taken from the target column, which fits
    // because the inner select was given the term's own columns.
    for (std::int32_t k = 0; k < innerDs->columnCount && start + k < ds->columnCount; ++k) {
        const DSColumn &to = ds->columns[start + k];
        std::memcpy(ds->rowBuffer + to.offset, innerRow + innerDs->columns[k].offset, to.column->byteWidth);
    }
}

// 0 with the inner results row at i (valid until that list is read again),
// 1069 without one, or the failed read of the row.
std::int32_t innerRowAt(const SelectHandle *inner, std::int32_t i, const unsigned char **row)
{
    *row = nullptr;
    DynArray *list = inner->resultsTable ? inner->resultsTable->rowList : nullptr;
    // A position past the end is an error here, not the end of the list; the caller compares with
    // its counts before it moves on.
    if (!list || i >= list->count)
        return DBERR_INVALID_HJOIN;
    if (std::int32_t rc = ListedRowBytes(list, i, row))
        return rc;
    return *row ? DBSUCCESS : DBERR_INVALID_HJOIN;
}

// A select without a results table or row list counts as having no matches, so its base row is
// dropped.
std::int32_t innerRowCount(const SelectHandle *inner)
{
    DynArray *list = inner->resultsTable ? inner->resultsTable->rowList : nullptr;
    return list ? list->count : 0;
}

// The rows the join may still store: the limit less the rows stored, or
// the limit itself when it is not positive; 0 means none.
std::int32_t remainingRows(const SelectHandle *s)
{
    // With a limit of 10 and 7 rows stored, 3 remain; with 10 stored the result is 0. A limit of
    // -1 comes back as -1 and sets no bound.
    if (s->limit > 0)
        return s->limit - s->rowCounter > 0 ? s->limit - s->rowCounter : 0;
    return s->limit;
}

// The results rows of one base row; a base row that some joined table does
// not match stores nothing. A join of one term stores every match; a join
// filtered by cross conditions, or with a term without a link, stores every
// combination of matches that meets them; any other join one row built
// from the first match in each joined table.
std::int32_t storeJoinRows(SelectHandle *s, const JoinHandle *join, const unsigned char *baseRow, std::int32_t baseRowId,
                           RowBytesIndex *distinct)
{
    std::int32_t remaining = remainingRows(s);
    // Ends before any inner select is run; a limit of 0 also arrives here.
    if (remaining == 0)
        return DBERR_STOPPED_BY_USER;
    bool every = JoinRepeatsBaseRows(join);
    // Set also for several terms of which one has no link, even without cross conditions. It is
    // not set for one plain term, where each inner row gives one results row and the remaining
    // count can limit the inner select directly.
    bool filtered = !join->cross.empty() || (every && join->terms.size() > 1);
    std::size_t n = join->terms.size();
    std::vector<SelectHandle *> inner(n, nullptr);
    // Frees the inner selects on each way out, early returns included. They must live until the
    // loop ends, since the row pointers lead into their lists.
    struct FreeInner {
        std::vector<SelectHandle *> &list;
        ~FreeInner()
        {
            for (SelectHandle *h : list)
                if (h)
                    FreeSelectHandle(h);
        }
    } freeInner{inner};
    std::vector<std::int32_t> counts(n, 0);
    for (std::size_t t = 0; t < n; ++t) {
        // Joined rows that the cross conditions turn away do not count.
        if (std::int32_t rc = runTermSelect(s, join->terms[t], baseRow, filtered ? -1 : remaining, &inner[t]))
            return rc;
        // A join that does not repeat base rows keeps at most one match per table, leaving the
        // loop a single combination.
        counts[t] = every ? innerRowCount(inner[t]) : std::min(innerRowCount(inner[t]), 1);
        // One table without a match rules out the whole base row, so the selects of the later
        // terms are not run.
        if (counts[t] == 0)
            return DBSUCCESS;
    }
    // Without an event procedure the inner selects would have stopped at
    // the remaining count; so does a filtered store.
    bool noEventProc = EventProcOf(s->database) == &DefaultEventProc;
    // With a limit of 10 and 7 rows stored, the loop stops after 3 more. The value -1 leaves it
    // uncapped; an unfiltered join had its limit passed to the inner selects instead.
    std::int32_t cap = filtered && remaining > 0 && noEventProc ? remaining : -1;
    auto *ds = static_cast<DataSetHandle *>(s->storeDataSet);
    // Ordinary joins make no room for cross conditions.
    std::optional<CrossRows> crossRows;
    if (!join->cross.empty())
        crossRows.emplace(join, s->database, baseRow, baseRowId);
    // Per table: the position in its inner results, the row id there and, below, the row's bytes.
    std::vector<std::int32_t> at(n, 0), joinedIds(n, 0);
    std::vector<const unsigned char *> rows(n, nullptr);
    std::int32_t stored = 0;
    // Depth first through the joined tables; a combination that the
    // conditions already turn away is not followed into later tables.
    std::size_t t = 0;
    // With 2 and 3 matches the positions run (0,0), (0,1), (0,2), (1,0) and so on, the last table
    // moving fastest. If the first row alone already fails the conditions, its three combinations
    // are skipped together.
    for (;;) {
        // Reads the list of the current table alone, so the row pointers of the earlier tables,
        // each into its own list, stay valid.
        if (std::int32_t rc = innerRowAt(inner[t], at[t], &rows[t]))
            return rc;
        joinedIds[t] = innerRowId(inner[t], rows[t]);
        Verdict verdict = Verdict::YES;
        if (crossRows)
            if (std::int32_t rc = crossRows->meets(joinedIds, t + 1, verdict))
                return rc;
        if (verdict != Verdict::NO && t + 1 < n) {
            // A later table starts again from its first match whenever an earlier one has moved.
            at[++t] = 0;
            continue;
        }
        // A verdict still open at the last table is not stored either.
        if (verdict == Verdict::YES) {
            CopyBaseColumns(s, baseRow);
            for (std::size_t k = 0; k < n; ++k)
                copyTermColumns(ds, ds->joinStarts[k], inner[k], rows[k]);
            std::int32_t rc = StoreDataSetRow(s, baseRowId, distinct);
            // Without repeated base rows there is one combination, and the store's code goes back
            // unchanged, a duplicate included.
            if (!every)
                return rc;
            // A duplicate just passes over this combination; the walk continues, and the row does
            // not count towards the cap. Other failures end the base row.
            if (rc != DBSUCCESS && rc != DBERR_DUPLICATE_ACTION)
                return rc;
            if (rc == DBSUCCESS && cap > 0 && ++stored >= cap)
                return DBSUCCESS;
        }
        // The next row of this table, or of an earlier one when it has no more.
        while (++at[t] >= counts[t]) {
            // The first table has run out, so no combination is left. Otherwise the walk steps
            // back: after (0,2) with 3 matches in the second table, the first moves to 1 and the
            // second restarts at 0.
            if (t == 0)
                return DBSUCCESS;
            --t;
        }
    }
}

// The table behind a table or select handle for a join term, with the
// handle that vouches for it later.
std::int32_t joinedTableOf(std::int32_t h, TableHandle **table, std::int32_t *owner)
{
    *table = nullptr;
    *owner = 0;
    if (h == 0)
        return DBERR_NULL_HTABLE;
    std::uint32_t word = 0;
    // The first word of the record behind the handle tells a table from a select, so it is read
    // before the record is cast to either type.
    if (!handleFirstWord(h, word))
        return DBERR_INVALID_HTABLE;
    if (word == kTableSignature) {
        *table = static_cast<TableHandle *>(handleRecord(h));
    } else if (word == kSignatureSelect) {
        // A select handle stands for its results table. If it has none, the pointer stays null and
        // the check below refuses it.
        auto *s = static_cast<SelectHandle *>(handleRecord(h));
        *table = s->resultsTable;
    }
    if (!*table || (*table)->signature != kTableSignature)
        return DBERR_INVALID_HTABLE;
    *owner = h;
    return DBSUCCESS;
}

// The joined table still stands behind the handle the term was given.
bool joinedTableLive(const JoinTerm &term)
{
    // Without a handle to ask, the signature in the table itself is the one sign of life.
    if (!term.joinedToken)
        return term.joinedTable && term.joinedTable->signature == kTableSignature;
    std::uint32_t word = 0;
    if (!handleFirstWord(term.joinedToken, word))
        return false;
    if (word == kTableSignature)
        return handleRecord(term.joinedToken) == term.joinedTable;
    // A select may have been given another results table since the term was added; the pointers
    // then differ and the term no longer counts as live.
    if (word == kSignatureSelect)
        return static_cast<SelectHandle *>(handleRecord(term.joinedToken))->resultsTable == term.joinedTable;
    return false;
}

std::int32_t addJoinTermImpl(JoinHandle *join, const char16_t *joiningColumn, std::int32_t hjtable,
                             const char16_t *jcolumn, const char16_t *columns)
{
    TableHandle *joined = nullptr;
    std::int32_t owner = 0;
    if (std::int32_t rc = joinedTableOf(hjtable, &joined, &owner))
        return rc;
    // The base table cannot be joined to itself through this path, as it has already been told
    // apart by pointer rather than by name.
    if (joined == join->baseTable)
        return DBERR_TABLES_COLLIDE;
    if (std::int32_t rc = query::LockTableSemaphore(join->baseTable))
        return rc;
    std::int32_t rc = AppendJoinTerm(join, joiningColumn, OP_EQ, joined, jcolumn, columns);
    // AppendJoinTerm noted the table's own handle. It is replaced by the one the caller gave, so
    // for a select joinedTableLive later watches the select and not just its results table.
    if (rc == DBSUCCESS)
        join->terms.back().joinedToken = owner;
    query::UnlockTableSemaphore(join->baseTable);
    return rc;
}

// The next " and " (any case) from p, or the end of the text.
const char16_t *nextAnd(const char16_t *p)
{
    // The result points at the white space before the word, so the text up to it is the column
    // list. An "and" with nothing behind it is no connector and stays part of the list.
    for (; *p; ++p)
        if (IsWhiteSpace(*p) && StartsWithWord(p + 1, u"and") && p[4] != 0)
            return p;
    return p;
}

} // namespace

std::int32_t NewJoinHandle(TableHandle *table, JoinHandle **out)
{
    *out = nullptr;
    auto *j = new (std::nothrow) JoinHandle{};
    if (!j)
        return DBERR_MEMORY_ALLOC;
    j->database = table->database;
    j->baseTable = table;
    // Until registration succeeds no handle leads to the join, so it is deleted here.
    if (!registerHandleOver(j, table->database, table)) {
        delete j;
        return DBERR_MEMORY_ALLOC;
    }
    *out = j;
    return DBSUCCESS;
}

namespace {

// The joined table's columns a term adds: "*" for all of them in table
// order, else names separated by commas.
std::int32_t resolveColumnList(TableHandle *joinedTable, const char16_t *columnList, std::vector<TableColumn *> &out)
{
    const char16_t *p = SkipWhiteSpace(columnList);
    if (*p == u'*') {
        for (std::uint32_t i = 0; i < joinedTable->columnCount; ++i)
            out.push_back(&joinedTable->columns[i]);
        return DBSUCCESS;
    }
    // The number of names is the number of commas plus one, so "a," asks for a second name, finds
    // it empty and fails. The same holds for "a,,b" and for an empty list.
    std::size_t names = 1;
    for (const char16_t *q = columnList; *q; ++q)
        names += *q == u',';
    for (std::size_t k = 0; k < names; ++k) {
        p = SkipWhiteSpace(p);
        if (*p == u',')
            p = SkipWhiteSpace(p + 1);
        std::u16string name;
        while (*p && *p != u',')
            name += *p++;
        while (!name.empty() && IsWhiteSpace(name.back()))
            name.pop_back();
        // Empty names and names over 31 characters are refused without a lookup.
        TableColumn *c = name.empty() || name.size() > 31 ? nullptr : FindTableColumn(joinedTable, name.c_str());
        if (!c)
            return DBERR_INVALID_JCOLS;
        out.push_back(c);
    }
    return DBSUCCESS;
}

// The term with its column list resolved goes to the end of the join.
std::int32_t appendTerm(JoinHandle *join, JoinTerm term, const char16_t *columnList)
{
    // The term joins the list as the last step, so a bad column name leaves the join as it was.
    // Running out of memory in here is turned into a result code.
    try {
        if (std::int32_t rc = resolveColumnList(term.joinedTable, columnList, term.columns))
            return rc;
        join->terms.push_back(std::move(term));
    } catch (...) {
        return DBERR_MEMORY_ALLOC;
    }
    return DBSUCCESS;
}

// Tokens of a flat condition list: '(' ')' and the connectors '&' '|', and
// 'c' for a condition.
struct ShapeToken {
    char kind;
    // Index of the condition in the list given to the parser; it carries meaning for kind 'c'
    // alone.
    std::size_t leaf;
};

// Recursive descent over the tokens, "and" binding tighter than "or". Three conditions joined as 0
// and 1 or 2 become ANY(ALL(0, 1), 2). An object parses once, since its position is not set back.
class ShapeParser {
public:
    explicit ShapeParser(const std::vector<ConditionShape> &list)
    {
        for (std::size_t i = 0; i < list.size(); ++i) {
            // A negative count of parentheses is taken as none. The connector is left out after
            // the last condition, whose orNext is not read.
            tokens_.insert(tokens_.end(), static_cast<std::size_t>(std::max(list[i].opens, 0)), ShapeToken{'(', 0});
            tokens_.push_back(ShapeToken{'c', i});
            tokens_.insert(tokens_.end(), static_cast<std::size_t>(std::max(list[i].closes, 0)), ShapeToken{')', 0});
            if (i + 1 < list.size())
                tokens_.push_back(ShapeToken{list[i].orNext ? '|' : '&', 0});
        }
    }
    // Tokens left over, such as a closing parenthesis too many, make the parse fail even if a
    // complete group was read before them.
    bool parse(ConditionNode &root) { return group(root, '|') && at_ == tokens_.size(); }

private:
    std::vector<ShapeToken> tokens_;
    std::size_t at_ = 0;

    // Operands of the next level down joined by one connector: '|' over
    // '&' over single conditions and groups in parentheses.
    bool group(ConditionNode &node, char connector)
    {
        ConditionNode::Kind kind = connector == '|' ? ConditionNode::ANY : ConditionNode::ALL;
        ConditionNode first;
        if (!(connector == '|' ? group(first, '&') : primary(first)))
            return false;
        // A level with a single operand hands that operand up as it is, so a lone condition
        // becomes a leaf and not a group of one.
        if (at_ >= tokens_.size() || tokens_[at_].kind != connector) {
            node = std::move(first);
            return true;
        }
        node = ConditionNode{};
        node.kind = kind;
        // A part of the same kind is dissolved into this group, so (0 or 1) or 2 gives one ANY of
        // three leaves instead of a nested one.
        auto take = [&](ConditionNode &&part) {
            if (part.kind == kind)
                for (ConditionNode &p : part.parts)
                    node.parts.push_back(std::move(p));
            else
                node.parts.push_back(std::move(part));
        };
        take(std::move(first));
        while (at_ < tokens_.size() && tokens_[at_].kind == connector) {
            ++at_;
            ConditionNode next;
            if (!(connector == '|' ? group(next, '&') : primary(next)))
                return false;
            take(std::move(next));
        }
        return true;
    }
    bool primary(ConditionNode &node)
    {
        if (at_ >= tokens_.size())
            return false;
        if (tokens_[at_].kind == 'c') {
            node = ConditionNode{};
            node.leaf = tokens_[at_++].leaf;
            return true;
        }
        if (tokens_[at_].kind != '(')
            return false;
        ++at_;
        // Inside parentheses parsing starts again at the "or" level, and the group must end
        // exactly at its closing parenthesis.
        if (!group(node, '|') || at_ >= tokens_.size() || tokens_[at_].kind != ')')
            return false;
        ++at_;
        return true;
    }
};

// Writes the tree back as a list that parses to the same grouping. ALL(ANY(0, 1), 2) gives 0 with
// one opening and orNext, 1 with one closing, and then 2. The root gets no parentheses, nested
// groups do.
void flatten(const ConditionNode &node, bool parenthesized, std::vector<std::pair<std::size_t, ConditionShape>> &out)
{
    if (node.kind == ConditionNode::LEAF) {
        out.push_back({node.leaf, ConditionShape{}});
        return;
    }
    std::size_t first = out.size();
    for (std::size_t i = 0; i < node.parts.size(); ++i) {
        flatten(node.parts[i], node.parts[i].kind != ConditionNode::LEAF, out);
        // The connector belongs to the last condition written for this part, because orNext
        // describes what follows a condition.
        if (i + 1 < node.parts.size())
            out.back().second.orNext = node.kind == ConditionNode::ANY;
    }
    if (parenthesized && out.size() > first) {
        ++out[first].second.opens;
        ++out.back().second.closes;
    }
}

} // namespace

bool BuildConditionTree(const std::vector<ConditionShape> &list, ConditionNode &root)
{
    // The root is reset first and replaced after a full parse, so a failed call leaves an empty
    // node and no partial tree. An empty list counts as a success.
    root = ConditionNode{};
    if (list.empty())
        return true;
    try {
        ConditionNode built;
        if (!ShapeParser(list).parse(built))
            return false;
        root = std::move(built);
        return true;
    } catch (...) {
        return false;
    }
}

std::vector<std::pair<std::size_t, ConditionShape>> FlattenConditionTree(const ConditionNode &node)
{
    std::vector<std::pair<std::size_t, ConditionShape>> out;
    flatten(node, false, out);
    return out;
}

std::int32_t AppendJoinTerm(JoinHandle *join, const char16_t *joiningColumn, std::int32_t op, TableHandle *joinedTable,
                            const char16_t *joinedColumn, const char16_t *columnList)
{
    JoinTerm term;
    term.op = op;
    term.joining = FindTableColumn(join->baseTable, joiningColumn);
    if (!term.joining)
        return DBERR_INVALID_COLUMN;
    if (!joinedTable)
        return DBERR_NULL_HTABLE;
    term.joinedTable = joinedTable;
    term.joinedToken = handleOf(joinedTable);
    term.joined = FindTableColumn(joinedTable, joinedColumn);
    if (!term.joined)
        return DBERR_INVALID_JCOLUMN;
    // Checked when the term is added, as the stored bytes of the joining column are later compared
    // directly with the joined column.
    if (!joinColumnsMatch(term.joining, term.joined))
        return DBERR_COLUMNS_MUST_MATCH;
    return appendTerm(join, std::move(term), columnList);
}

// Both link columns stay unset. ValidateJoin accepts that pair, and JoinRepeatsBaseRows then
// reports that base rows can repeat.
std::int32_t AppendCrossTerm(JoinHandle *join, TableHandle *joinedTable, const char16_t *columnList)
{
    if (!joinedTable)
        return DBERR_NULL_HTABLE;
    JoinTerm term;
    term.joinedTable = joinedTable;
    term.joinedToken = handleOf(joinedTable);
    return appendTerm(join, std::move(term), columnList);
}

std::int32_t MakeColumnCrossCondition(std::size_t table, TableColumn *column, std::int32_t op, std::size_t other,
                                      TableColumn *otherColumn, CrossCondition &out)
{
    if (!column || !otherColumn)
        return DBERR_INVALID_COLUMN;
    if (!joinColumnsMatch(column, otherColumn))
        return DBERR_COLUMNS_MUST_MATCH;
    if (!turnedOperator(op))
        return DBERR_INVALID_OP;
    // Tested on the other column's row with this row's value, as a join
    // term tests a joined row with the base row's value.
    out = CrossCondition{};
    // The sides change places but the operator does not, because columnComparison turns it when
    // the comparison is built. For a < b with a in table 0 and b in table 2, table 2 is tested
    // with b > the value of a.
    out.table = other;
    out.column = otherColumn;
    out.op = op;
    out.valueTable = table;
    out.valueColumn = column;
    return DBSUCCESS;
}

// Takes over the filter in every case: a term number out of range frees it, and a filter set
// earlier is freed before it is replaced.
void SetJoinTermFilter(JoinHandle *join, std::size_t term, ExpressionHandle *filter)
{
    if (term >= join->terms.size()) {
        FreeExpressionImpl(filter);
        return;
    }
    if (join->terms[term].filter)
        FreeExpressionImpl(join->terms[term].filter);
    join->terms[term].filter = filter;
}

// Takes over the test expressions of the new conditions and frees those of the old ones, so an
// empty list serves to clear the join.
std::int32_t SetJoinCrossConditions(JoinHandle *join, std::vector<CrossCondition> conditions)
{
    for (CrossCondition &c : join->cross)
        if (c.test)
            FreeExpressionImpl(c.test);
    join->cross = std::move(conditions);
    std::vector<ConditionShape> shapes;
    for (const CrossCondition &c : join->cross)
        shapes.push_back(c.shape);
    if (!BuildConditionTree(shapes, join->crossTree)) {
        // Calls itself with an empty list, which frees the tests just taken over. An empty list
        // always builds, so this goes no deeper than one level.
        SetJoinCrossConditions(join, {});
        return DBERR_INVALID_EXPRESSION;
    }
    return DBSUCCESS;
}

// Tells whether one base row may give several results rows. storeJoinRows uses it to choose
// between storing every combination and storing the first match of each table.
bool JoinRepeatsBaseRows(const JoinHandle *join)
{
    if (join->terms.size() == 1 || !join->cross.empty())
        return true;
    for (const JoinTerm &t : join->terms)
        if (!t.joining)
            return true;
    return false;
}

std::int32_t ValidateJoin(const JoinHandle *join)
{
    if (!join || join->signature != kSignatureJoin || join->terms.empty())
        return DBERR_INVALID_HJOIN;
    for (const JoinTerm &t : join->terms) {
        // Comes before the column checks, since those read the joined table's column array.
        if (!joinedTableLive(t))
            return DBERR_INVALID_HJOIN;
        bool linked = columnOf(join->baseTable, t.joining) && columnOf(t.joinedTable, t.joined);
        // A term has either both link columns, each inside its table, or neither; one alone or one
        // pointing elsewhere is refused.
        if (!linked && (t.joining || t.joined))
            return DBERR_INVALID_HJOIN;
        for (const TableColumn *c : t.columns)
            if (!columnOf(t.joinedTable, c))
                return DBERR_INVALID_HJOIN;
    }
    return DBSUCCESS;
}

std::int32_t LockJoinTables(JoinHandle *join)
{
    for (std::size_t i = 0; i < join->terms.size(); ++i)
        if (std::int32_t rc = AcquireTableLock(join->terms[i].joinedTable, u'R', u'R')) {
            // Gives back the locks taken so far in reverse order: a failure at term 2 releases
            // terms 1 and 0, and the failed one is not released. The caller then holds none of
            // them.
            while (i-- > 0)
                ReleaseTableLock(join->terms[i].joinedTable);
            return rc;
        }
    return DBSUCCESS;
}

void UnlockJoinTables(JoinHandle *join)
{
    for (std::size_t i = join->terms.size(); i-- > 0;)
        ReleaseTableLock(join->terms[i].joinedTable);
}

// Builds the base table's data set first and then swaps in longer arrays that also hold the terms'
// columns. With 2 base columns and terms of 3 and 1 columns, the terms start at 2 and 5 and the
// total is 6.
std::int32_t AllocJoinDataSet(TableHandle *base, const char16_t *columns, JoinHandle *join, DataSetHandle **out)
{
    DataSetHandle *ds = nullptr;
    if (std::int32_t rc = AllocDS(base, columns, nullptr, false, &ds))
        return rc;
    std::size_t total = static_cast<std::size_t>(ds->columnCount);
    for (const JoinTerm &t : join->terms)
        total += t.columns.size();
    // The extra element keeps the request above zero, for which calloc may return null and look
    // like a failure.
    auto *cols = static_cast<DSColumn *>(std::calloc(total + 1, sizeof(DSColumn)));
    auto *owned = static_cast<void **>(std::calloc(total + 1, sizeof(void *)));
    auto *starts = static_cast<std::int32_t *>(std::calloc(join->terms.size() + 1, sizeof(std::int32_t)));
    if (!cols || !owned || !starts) {
        std::free(cols);
        std::free(owned);
        std::free(starts);
        FreeDataSet(ds);
        return DBERR_MEMORY_ALLOC;
    }
    std::memcpy(cols, ds->columns, sizeof(DSColumn) * static_cast<std::size_t>(ds->columnCount));
    std::int32_t n = ds->columnCount;
    for (std::size_t t = 0; t < join->terms.size(); ++t) {
        starts[t] = n;
        for (TableColumn *c : join->terms[t].columns) {
            cols[n].column = c;
            // A name the results already hold is read by its position.
            auto taken = [&](const char16_t *name) {
                for (std::int32_t k = 0; k < n; ++k)
                    if (CompareNoCase(cols[k].alias[0] ? cols[k].alias : cols[k].column->name, name) == 0)
                        return true;
                return false;
            };
            // The name is compared, ignoring case, with the alias or name of each column placed so
            // far, joined ones included. A second "Name" at position 3 becomes "Name_3"; the name
            // is cut first to leave room for the suffix.
            if (taken(c->name)) {
                char16_t cut[32];
                CopyWideBounded(cut, c->name, 28);
                FormatWide(cols[n].alias, u"%s_%d", cut, n);
            }
            ++n;
        }
    }
    // From here the new arrays belong to the data set, so a later failure frees them through
    // FreeDataSet and not one by one.
    FreeDataSetPart(ds, ds->columns);
    FreeDataSetPart(ds, ds->ownedValues);
    ds->columns = cols;
    ds->ownedValues = owned;
    ds->joinStarts = starts;
    ds->joinCount = static_cast<std::int32_t>(join->terms.size());
    ds->joinColumnCount = n - starts[0];
    ds->columnCount = n;
    // Must follow the swap of the column arrays, because the offsets and the row width are worked
    // out from them; the buffer below is sized by the result.
    CalcDSOffsets(ds);
    // The buffer holds at least a results row and a base table row, and its size is never zero.
    std::size_t width = std::max<std::size_t>({ds->rowBufferWidth, base->rowBufferWidth, std::size_t{8}});
    auto *buffer = static_cast<unsigned char *>(std::calloc(1, width));
    if (!buffer) {
        FreeDataSet(ds);
        return DBERR_MEMORY_ALLOC;
    }
    FreeDataSetPart(ds, ds->rowBuffer);
    ds->rowBuffer = buffer;
    *out = ds;
    return DBSUCCESS;
}

std::int32_t StoreJoinedRows(SelectHandle *select, const unsigned char *baseRow, std::int32_t baseRowId,
                             RowBytesIndex *distinct)
{
    return storeJoinRows(select, select->join, baseRow, baseRowId, distinct);
}

} // namespace karstx::query

namespace karstx::ops {

using namespace karstx::query;

std::int32_t QuickJoin(std::int32_t hTable, const char16_t *joinSpec, std::int32_t *hjoin)
{
    if (hTable == 0)
        return DBERR_NULL_HTABLE;
    if (!hjoin)
        return DBERR_NULL_PTR_PARAM;
    *hjoin = 0;
    TableHandle *base = nullptr;
    std::int32_t owner = 0;
    // Whatever the reason the handle was refused, the caller sees an invalid table handle.
    if (joinedTableOf(hTable, &base, &owner))
        return DBERR_INVALID_HTABLE;
    if (std::int32_t rc = query::LockTableSemaphore(base))
        return rc;
    JoinHandle *join = nullptr;
    std::int32_t rc = NewJoinHandle(base, &join);
    // The handle is given out before the text is parsed. After an error in a later term the caller
    // still holds a join with the terms read so far and has to free it.
    if (rc == DBSUCCESS)
        *hjoin = handleOf(join);
    const char16_t *p = joinSpec ? SkipWhiteSpace(joinSpec) : u"";
    // Each pass reads one term, for example "a.id joins b.id columns x, y", and terms are
    // separated by "and". Errors leave by break, so the semaphore below is released on each path.
    while (rc == DBSUCCESS && *p) {
        WString table, joining, alias;
        p = ParseColumnReference(p, table, joining, alias);
        if (!FindTableColumn(base, joining.c_str())) {
            rc = DBERR_INVALID_COLUMN;
            break;
        }
        p = SkipWhiteSpace(p);
        // The word "joins" and the arrow mean the same and may be left out, as may "columns"
        // further down.
        if (StartsWithWord(p, u"joins"))
            p = SkipWhiteSpace(p + 5);
        else if (StartsWithWord(p, u"->"))
            p = SkipWhiteSpace(p + 2);
        WString joinedName, joinedColumn;
        p = ParseColumnReference(p, joinedName, joinedColumn, alias);
        // The joined table is looked up by name in the base table's database, so it has to be open
        // already.
        TableHandle *joined = joinedName.empty() ? nullptr : FindOpenTable(base->database, joinedName.c_str());
        if (!joined) {
            rc = DBERR_INVALID_TABLE;
            break;
        }
        if (!FindTableColumn(joined, joinedColumn.c_str())) {
            rc = DBERR_INVALID_JCOLUMN;
            break;
        }
        p = SkipWhiteSpace(p);
        if (StartsWithWord(p, u"columns"))
            p = SkipWhiteSpace(p + 7);
        else if (StartsWithWord(p, u"column"))
            p = SkipWhiteSpace(p + 6);
        const char16_t *end = nextAnd(p);
        WString list(p, static_cast<std::size_t>(end - p));
        TrimWhiteSpace(list);
        if (list.empty()) {
            rc = DBERR_SQL_NO_JOIN_COLUMNS;
            break;
        }
        if (joined == base) {
            rc = DBERR_TABLES_COLLIDE;
            break;
        }
        rc = AppendJoinTerm(join, joining.c_str(), query::OP_EQ, joined, joinedColumn.c_str(), list.c_str());
        // Resumes at the connector or at the end of the text; skipping "and" puts the next pass at
        // the start of its term.
        p = SkipWhiteSpace(end);
        if (StartsWithWord(p, u"and"))
            p = SkipWhiteSpace(p + 3);
    }
    query::UnlockTableSemaphore(base);
    return rc;
}

std::int32_t AddJoinTerm(std::int32_t hjoin, const char16_t *joiningColumn, std::int32_t hjtable,
                         const char16_t *jcolumn, const char16_t *jtableColumns)
{
    if (hjoin == 0)
        return DBERR_NULL_HJOIN;
    if (!joiningColumn || !jcolumn || !jtableColumns)
        return DBERR_NULL_PTR_PARAM;
    JoinHandle *join = nullptr;
    // The handle is checked before the join is read, and whatever the check reports comes back as
    // an invalid join handle.
    if (checkHandleAs(hjoin, HT_HJOIN, join))
        return DBERR_INVALID_HJOIN;
    return addJoinTermImpl(join, joiningColumn, hjtable, jcolumn, jtableColumns);
}

std::int32_t FreeJoin(std::int32_t hjoin)
{
    if (hjoin == 0)
        return DBERR_NULL_HJOIN;
    JoinHandle *join = nullptr;
    bool tableGone = false; // the join's release reads no table
    if (checkHandleAs(hjoin, HT_HJOIN, join, &tableGone))
        return DBERR_INVALID_HJOIN;
    // The handle is withdrawn before the parts are freed, so it does not lead to a join that is
    // half taken down.
    releaseHandle(hjoin);
    for (JoinTerm &t : join->terms)
        if (t.filter)
            FreeExpressionImpl(t.filter);
    // Clearing the conditions this way frees their test expressions, which the join owns along
    // with the filters above.
    SetJoinCrossConditions(join, {});
    join->terms.clear();
    join->signature = 0;
    delete join;
    return DBSUCCESS;
}

} // namespace karstx::ops
