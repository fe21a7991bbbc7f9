#include "karstx/query/Joins.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "karstx/core/base/KarstFormat.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/interface/KarstOperations.h"
#include "karstx/core/records/KarstResultCodes.h"
#include "karstx/core/rows/KarstLongValues.h"
#include "karstx/query/RowMatching.h"
#include "karstx/query/TextReaders.h"

namespace karstx::query {

namespace ct = karstx::coltype;

namespace {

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

bool joinColumnsMatch(const TableColumn *a, const TableColumn *b)
{
    return a->width == b->width && a->decimals == b->decimals && joinTypeOf(a->type) == joinTypeOf(b->type);
}

// The operator seen from the joined side.
std::int32_t turnedOperator(std::int32_t op)
{
    switch (op) {
    case OP_EQ: case OP_NE: return op;
    case OP_LT: return OP_GT;
    case OP_GT: return OP_LT;
    case OP_LE: return OP_GE;
    case OP_GE: return OP_LE;
    default: return 0;
    }
}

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
        std::uint32_t ref = 0;
        std::memcpy(&ref, at, 4);
        std::u16string text;
        if (ref) {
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
        value.assign((text.size() + 1) * 2, 0);
        std::memcpy(value.data(), text.data(), text.size() * 2);
        return DBSUCCESS;
    }
    if (isStoredText(c->type)) {
        std::size_t chars = c->type == ct::CT_BOOLEAN ? 1 : c->width;
        chars = std::min<std::size_t>(chars, c->byteWidth / 2);
        value.assign((chars + 1) * 2, 0);
        std::memcpy(value.data(), at, chars * 2);
        return DBSUCCESS;
    }
    value.assign(at, at + c->byteWidth);
    value.resize(value.size() + 2, 0);
    return DBSUCCESS;
}

// "and (" the filter's terms ")" after the join's own comparison.
std::int32_t appendFilter(ExpressionHandle *e, const ExpressionHandle *filter)
{
    if (std::int32_t rc = AddLogicalTerm(e, LOGOP_AND))
        return rc;
    if (std::int32_t rc = AddOpenParenTerm(e))
        return rc;
    for (std::int32_t i = 0; i < filter->termCount; ++i) {
        auto *grown = static_cast<ExpTerm *>(std::realloc(e->terms, sizeof(ExpTerm) * static_cast<std::size_t>(e->termCount + 1)));
        if (!grown)
            return DBERR_MEMORY_ALLOC;
        e->terms = grown;
        ExpTerm copy = filter->terms[i];
        if (copy.value && copy.valueSize > 0) {
            copy.value = std::malloc(static_cast<std::size_t>(copy.valueSize));
            if (!copy.value)
                return DBERR_MEMORY_ALLOC;
            std::memcpy(copy.value, filter->terms[i].value, static_cast<std::size_t>(copy.valueSize));
        } else {
            copy.value = nullptr;
        }
        e->terms[e->termCount++] = copy;
    }
    return AddCloseParenTerm(e);
}

// The inner select of one term for one base row: the joined rows whose
// joined column compares with the base row's joining column.
std::int32_t runTermSelect(SelectHandle *s, const JoinTerm &term, const unsigned char *baseRow, std::int32_t limit,
                           SelectHandle **inner)
{
    *inner = nullptr;
    std::int32_t op = turnedOperator(term.op);
    if (!op)
        return DBERR_INVALID_OP;
    std::vector<unsigned char> value;
    if (std::int32_t rc = joiningValue(s->database, term.joining, baseRow, value))
        return rc;
    ExpressionHandle *e = nullptr;
    if (std::int32_t rc = NewExpressionHandle(term.joinedTable, &e))
        return rc;
    std::int32_t rc = AddCompareTerm(e, term.joined, op, value.data());
    bool filtered = term.filter && term.filter->termCount > 0;
    if (rc == DBSUCCESS && filtered && (rc = appendFilter(e, term.filter)) == DBSUCCESS)
        rc = ValidateExpression(e);
    if (rc == DBSUCCESS) {
        e->validated = 1;
        std::u16string names;
        for (const TableColumn *c : term.columns) {
            if (!names.empty())
                names += u',';
            names += c->name;
        }
        rc = RunSelect(s->database, term.joinedTable, names.c_str(), e, nullptr, 0, limit, inner, 0);
    }
    // The inner select keeps its expression only for the scan.
    if (*inner)
        (*inner)->expression = nullptr;
    FreeExpressionImpl(e);
    return rc;
}

// Whether one results row meets the join's cross conditions: the base row,
// and the joined row of each term by its row id (read whole).
std::int32_t meetsCrossConditions(const JoinHandle *join, const unsigned char *baseRow, std::int32_t baseRowId,
                                  const std::vector<std::int32_t> &joinedIds, bool &meets)
{
    meets = true;
    if (join->cross.empty())
        return DBSUCCESS;
    std::vector<std::vector<unsigned char>> rows(join->terms.size());
    std::vector<int> results;
    for (const CrossCondition &c : join->cross) {
        const unsigned char *row = baseRow;
        std::int32_t id = baseRowId;
        if (c.table > 0) {
            std::size_t t = c.table - 1;
            if (t >= join->terms.size() || t >= joinedIds.size())
                return DBERR_INVALID_HJOIN;
            id = joinedIds[t];
            if (rows[t].empty()) {
                rows[t].assign(join->terms[t].joinedTable->rowBufferWidth + 8, 0);
                if (std::int32_t rc = ReadTableRow(join->terms[t].joinedTable, id, rows[t].data()))
                    return rc;
            }
            row = rows[t].data();
        }
        int match = 0;
        if (int rc = MatchRowToExpression(c.test, row, id, &match))
            return rc;
        results.push_back(match);
    }
    // Tokens: '(' and ')' as counted, values, and the connectors between.
    struct Token {
        char kind; // '(', ')', 'v', '|', '&'
        bool value;
    };
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < join->cross.size(); ++i) {
        const CrossCondition &c = join->cross[i];
        tokens.insert(tokens.end(), static_cast<std::size_t>(c.opens), Token{'(', false});
        tokens.push_back(Token{'v', results[i] != 0});
        tokens.insert(tokens.end(), static_cast<std::size_t>(c.closes), Token{')', false});
        if (i + 1 < join->cross.size())
            tokens.push_back(Token{c.orNext ? '|' : '&', false});
    }
    // "and" before "or", parentheses as the conditions carried them.
    std::size_t at = 0;
    std::function<bool(bool &)> orLevel, andLevel, term;
    term = [&](bool &v) {
        if (at >= tokens.size())
            return false;
        if (tokens[at].kind == '(') {
            ++at;
            if (!orLevel(v) || at >= tokens.size() || tokens[at].kind != ')')
                return false;
            ++at;
            return true;
        }
        if (tokens[at].kind != 'v')
            return false;
        v = tokens[at++].value;
        return true;
    };
    // Operands of the next level down joined by one connector.
    auto chain = [&](char connector, const std::function<bool(bool &)> &lower, bool &v) {
        if (!lower(v))
            return false;
        while (at < tokens.size() && tokens[at].kind == connector) {
            ++at;
            bool w = false;
            if (!lower(w))
                return false;
            v = connector == '&' ? v && w : v || w;
        }
        return true;
    };
    andLevel = [&](bool &v) { return chain('&', term, v); };
    orLevel = [&](bool &v) { return chain('|', andLevel, v); };
    bool v = false;
    if (!orLevel(v) || at != tokens.size())
        return DBERR_INVALID_EXPRESSION;
    meets = v;
    return DBSUCCESS;
}

// The row id a memory results row carries after its bytes.
std::int32_t innerRowId(const SelectHandle *inner, const unsigned char *row)
{
    auto *ds = static_cast<const DataSetHandle *>(inner->storeDataSet);
    std::int32_t id = 0;
    std::memcpy(&id, row + MemoryRowIdOffset(ds->rowBufferWidth), sizeof id);
    return id;
}

// Copies the term's columns of an inner results row into the data-set row.
void copyTermColumns(DataSetHandle *ds, std::int32_t start, const SelectHandle *inner, const unsigned char *innerRow)
{
    auto *innerDs = static_cast<const DataSetHandle *>(inner->storeDataSet);
    for (std::int32_t k = 0; k < innerDs->columnCount && start + k < ds->columnCount; ++k) {
        const DSColumn &to = ds->columns[start + k];
        std::memcpy(ds->rowBuffer + to.offset, innerRow + innerDs->columns[k].offset, to.column->byteWidth);
    }
}

const unsigned char *innerRowAt(const SelectHandle *inner, std::int32_t i)
{
    DynArray *list = inner->resultsTable ? inner->resultsTable->rowList : nullptr;
    if (!list || i >= list->count)
        return nullptr;
    return *static_cast<unsigned char **>(DynArrayItem(list, i));
}

std::int32_t innerRowCount(const SelectHandle *inner)
{
    DynArray *list = inner->resultsTable ? inner->resultsTable->rowList : nullptr;
    return list ? list->count : 0;
}

// The rows the join may still store: the limit less the rows stored, or
// the limit itself when it is not positive; 0 means none.
std::int32_t remainingRows(const SelectHandle *s)
{
    if (s->limit > 0)
        return s->limit - s->rowCounter > 0 ? s->limit - s->rowCounter : 0;
    return s->limit;
}

std::int32_t storeSingleJoinRows(SelectHandle *s, const JoinHandle *join, const unsigned char *baseRow,
                                 std::int32_t baseRowId, RowBytesIndex *distinct)
{
    std::int32_t remaining = remainingRows(s);
    if (remaining == 0)
        return DBERR_STOPPED_BY_USER;
    SelectHandle *inner = nullptr;
    // Joined rows that the cross conditions turn away do not count.
    if (std::int32_t rc = runTermSelect(s, join->terms[0], baseRow, join->cross.empty() ? remaining : -1, &inner))
        return rc;
    auto *ds = static_cast<DataSetHandle *>(s->storeDataSet);
    std::int32_t rc = DBSUCCESS;
    for (std::int32_t i = 0, n = innerRowCount(inner); i < n; ++i) {
        const unsigned char *row = innerRowAt(inner, i);
        if (!row)
            continue;
        bool meets = true;
        if ((rc = meetsCrossConditions(join, baseRow, baseRowId, {innerRowId(inner, row)}, meets)))
            break;
        if (!meets)
            continue;
        CopyBaseColumns(s, baseRow);
        copyTermColumns(ds, ds->joinStarts[0], inner, row);
        rc = StoreDataSetRow(s, baseRowId, distinct);
        if (rc == DBERR_DUPLICATE_ACTION) {
            rc = DBSUCCESS;
            continue;
        }
        if (rc)
            break;
    }
    FreeSelectHandle(inner);
    return rc;
}

// One row built from the first match in each joined table. A base row
// that some joined table does not match is left out: it stores nothing.
std::int32_t storeMultiJoinRow(SelectHandle *s, const JoinHandle *join, const unsigned char *baseRow,
                               std::int32_t baseRowId, RowBytesIndex *distinct)
{
    std::int32_t remaining = remainingRows(s);
    if (remaining == 0)
        return DBERR_STOPPED_BY_USER;
    auto *ds = static_cast<DataSetHandle *>(s->storeDataSet);
    CopyBaseColumns(s, baseRow);
    std::vector<std::int32_t> joinedIds;
    for (std::size_t t = 0; t < join->terms.size(); ++t) {
        SelectHandle *inner = nullptr;
        if (std::int32_t rc = runTermSelect(s, join->terms[t], baseRow, remaining, &inner))
            return rc;
        const unsigned char *row = innerRowCount(inner) > 0 ? innerRowAt(inner, 0) : nullptr;
        if (row) {
            copyTermColumns(ds, ds->joinStarts[t], inner, row);
            joinedIds.push_back(innerRowId(inner, row));
        }
        FreeSelectHandle(inner);
        if (!row)
            return DBSUCCESS;
    }
    bool meets = true;
    if (std::int32_t rc = meetsCrossConditions(join, baseRow, baseRowId, joinedIds, meets))
        return rc;
    return meets ? StoreDataSetRow(s, baseRowId, distinct) : DBSUCCESS;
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
    if (!handleFirstWord(h, word))
        return DBERR_INVALID_HTABLE;
    if (word == kTableSignature) {
        *table = static_cast<TableHandle *>(handleRecord(h));
    } else if (word == kSignatureSelect) {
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
    if (!term.joinedToken)
        return term.joinedTable && term.joinedTable->signature == kTableSignature;
    std::uint32_t word = 0;
    if (!handleFirstWord(term.joinedToken, word))
        return false;
    if (word == kTableSignature)
        return handleRecord(term.joinedToken) == term.joinedTable;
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
    if (joined == join->baseTable)
        return DBERR_TABLES_COLLIDE;
    if (std::int32_t rc = query::LockTableSemaphore(join->baseTable))
        return rc;
    std::int32_t rc = AppendJoinTerm(join, joiningColumn, OP_EQ, joined, jcolumn, columns);
    if (rc == DBSUCCESS)
        join->terms.back().joinedToken = owner;
    query::UnlockTableSemaphore(join->baseTable);
    return rc;
}

// The next " and " (any case) from p, or the end of the text.
const char16_t *nextAnd(const char16_t *p)
{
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
    HandleLinks links;
    HandleLinks ofDb;
    links.database = handleOf(table->database);
    if (handleLinks(links.database, ofDb))
        links.instance = ofDb.instance;
    links.table = handleOf(table);
    if (!registerHandle(j, links)) {
        delete j;
        return DBERR_MEMORY_ALLOC;
    }
    *out = j;
    return DBSUCCESS;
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
    if (!joinColumnsMatch(term.joining, term.joined))
        return DBERR_COLUMNS_MUST_MATCH;
    try {
        const char16_t *p = SkipWhiteSpace(columnList);
        if (*p == u'*') {
            for (std::uint32_t i = 0; i < joinedTable->columnCount; ++i)
                term.columns.push_back(&joinedTable->columns[i]);
        } else {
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
                TableColumn *c = name.empty() || name.size() > 31 ? nullptr : FindTableColumn(joinedTable, name.c_str());
                if (!c)
                    return DBERR_INVALID_JCOLS;
                term.columns.push_back(c);
            }
        }
        join->terms.push_back(std::move(term));
    } catch (...) {
        return DBERR_MEMORY_ALLOC;
    }
    return DBSUCCESS;
}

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

void SetJoinCrossConditions(JoinHandle *join, std::vector<CrossCondition> conditions)
{
    for (CrossCondition &c : join->cross)
        if (c.test)
            FreeExpressionImpl(c.test);
    join->cross = std::move(conditions);
}

std::int32_t ValidateJoin(const JoinHandle *join)
{
    if (!join || join->signature != kSignatureJoin || join->terms.empty())
        return DBERR_INVALID_HJOIN;
    for (const JoinTerm &t : join->terms) {
        if (!joinedTableLive(t) || !columnOf(join->baseTable, t.joining) || !columnOf(t.joinedTable, t.joined))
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

std::int32_t AllocJoinDataSet(TableHandle *base, const char16_t *columns, JoinHandle *join, DataSetHandle **out)
{
    DataSetHandle *ds = nullptr;
    if (std::int32_t rc = AllocDS(base, columns, nullptr, false, &ds))
        return rc;
    std::size_t total = static_cast<std::size_t>(ds->columnCount);
    for (const JoinTerm &t : join->terms)
        total += t.columns.size();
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
            if (taken(c->name)) {
                char16_t cut[32];
                CopyWideBounded(cut, c->name, 28);
                FormatWide(cols[n].alias, u"%s_%d", cut, n);
            }
            ++n;
        }
    }
    std::free(ds->columns);
    std::free(ds->ownedValues);
    ds->columns = cols;
    ds->ownedValues = owned;
    ds->joinStarts = starts;
    ds->joinCount = static_cast<std::int32_t>(join->terms.size());
    ds->joinColumnCount = n - starts[0];
    ds->columnCount = n;
    CalcDSOffsets(ds);
    std::size_t width = std::max<std::size_t>({ds->rowBufferWidth, base->rowBufferWidth, std::size_t{8}});
    auto *buffer = static_cast<unsigned char *>(std::calloc(1, width));
    if (!buffer) {
        FreeDataSet(ds);
        return DBERR_MEMORY_ALLOC;
    }
    std::free(ds->rowBuffer);
    ds->rowBuffer = buffer;
    *out = ds;
    return DBSUCCESS;
}

std::int32_t StoreJoinedRows(SelectHandle *select, const unsigned char *baseRow, std::int32_t baseRowId,
                             RowBytesIndex *distinct)
{
    const JoinHandle *join = select->join;
    if (join->terms.size() == 1)
        return storeSingleJoinRows(select, join, baseRow, baseRowId, distinct);
    return storeMultiJoinRow(select, join, baseRow, baseRowId, distinct);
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
    if (joinedTableOf(hTable, &base, &owner))
        return DBERR_INVALID_HTABLE;
    if (std::int32_t rc = query::LockTableSemaphore(base))
        return rc;
    JoinHandle *join = nullptr;
    std::int32_t rc = NewJoinHandle(base, &join);
    if (rc == DBSUCCESS)
        *hjoin = handleOf(join);
    const char16_t *p = joinSpec ? SkipWhiteSpace(joinSpec) : u"";
    while (rc == DBSUCCESS && *p) {
        WString table, joining, alias;
        p = ParseColumnReference(p, table, joining, alias);
        if (!FindTableColumn(base, joining.c_str())) {
            rc = DBERR_INVALID_COLUMN;
            break;
        }
        p = SkipWhiteSpace(p);
        if (StartsWithWord(p, u"joins"))
            p = SkipWhiteSpace(p + 5);
        else if (StartsWithWord(p, u"->"))
            p = SkipWhiteSpace(p + 2);
        WString joinedName, joinedColumn;
        p = ParseColumnReference(p, joinedName, joinedColumn, alias);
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
    if (checkHandleAs(hjoin, HT_HJOIN, join))
        return DBERR_INVALID_HJOIN;
    return addJoinTermImpl(join, joiningColumn, hjtable, jcolumn, jtableColumns);
}

std::int32_t FreeJoin(std::int32_t hjoin)
{
    if (hjoin == 0)
        return DBERR_NULL_HJOIN;
    JoinHandle *join = nullptr;
    if (checkHandleAs(hjoin, HT_HJOIN, join))
        return DBERR_INVALID_HJOIN;
    releaseHandle(hjoin);
    for (JoinTerm &t : join->terms)
        if (t.filter)
            FreeExpressionImpl(t.filter);
    SetJoinCrossConditions(join, {});
    join->terms.clear();
    join->signature = 0;
    delete join;
    return DBSUCCESS;
}

} // namespace karstx::ops
