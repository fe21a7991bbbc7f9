#include "karstx/query/IndexSelection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "records/KarstResultCodes.h"
#include "karstx/query/RowMatching.h"
#include "karstx/query/ValueComparators.h"

namespace karstx::query {

namespace {

bool IsEndCode(int rc)
{
    return rc == DBERR_END_OF_INDEX || rc == DBERR_KEY_NOT_FOUND || rc == DBERR_MAYBE_FOUND_IT;
}

std::int32_t KeyCompareSize(const TableColumn *col)
{
    if (ColType(col) == CT_VARCHAR)
        return ColWidth(col) * 2 + 2;
    if (ColType(col) == CT_CHAR || ColType(col) == CT_NUMERIC || ColType(col) == CT_DATE || ColType(col) == CT_TIME
        || ColType(col) == CT_TIMESTAMP || ColType(col) == CT_DECIMAL)
        return ColWidth(col) * 2 + 2;
    if (ColType(col) == CT_BINARY)
        return ColByteWidth(col);
    return ColStorage(col) > 0 ? ColStorage(col) : ColByteWidth(col);
}

// Whether the index orders a column's keys as row matching orders its values.
bool IndexOrdersValues(const TableColumn *col, bool caseSensitive)
{
    switch (ColType(col)) {
    case CT_CHAR:
    case CT_VARCHAR: return caseSensitive;
    case CT_TINYINT:
    case CT_SMALLINT:
    case CT_INTEGER:
    case CT_BYTE:
    case CT_WORD:
    case CT_COUNTER:
    case CT_DWORD:
    case CT_LONGINT:
    case CT_QWORD:
    case CT_FLOAT:
    case CT_REAL:
    case CT_BINARY: return true;
    default: return false;
    }
}

// Whether a key the driver calls below a value is below it in Order too,
// so that the key before the one a seek finds needs no look. Reals differ:
// a NaN is below everything to the index and above everything to Order.
bool SeekOrdersAsValues(const TableColumn *col)
{
    return IndexOrdersValues(col, true) && ColType(col) != CT_FLOAT && ColType(col) != CT_REAL;
}

// One scan over one index: key cursor, filter and the set it fills.
class Scan {
public:
    Scan(IndexRecord *index, const ExpTerm &term, RowIdRangeSet *set, bool cs, std::int32_t stop,
         const DriverKeyProcs &drv)
        : index_(index), term_(term), set_(set), stop_(stop), drv_(drv),
          settings_(SettingsOf(index->database)), col_(term.column)
    {
        settings_.caseSensitive = cs;
        keySize_ = KeyCompareSize(col_);
    }
    ~Scan()
    {
        if (key_ && key_ != smallKey_)
            drv_.FreeKey(key_);
        if (search_)
            drv_.FreeKey(search_);
    }

    // The search key is taken at the first search that needs one. A driver
    // that seeks takes keys of its open index's length from anywhere: a
    // short one is on the stack.
    int Prepare()
    {
        std::size_t bytes = static_cast<std::size_t>(index_->keyLength) * 2 + 2;
        if (drv_.SeekKey && index_->driverIndex && bytes <= sizeof smallKey_) {
            std::memset(smallKey_, 0, bytes);
            key_ = smallKey_;
            return 0;
        }
        return drv_.AllocKey(index_, &key_);
    }

    // Whether the index orders keys of this term the way row matching orders values.
    bool Ordered() const { return IndexOrdersValues(col_, settings_.caseSensitive); }

    // Index order of a key against a value (text keys are ordered exactly).
    int Order(const void *a, const void *b) const
    {
        return CompareColumnValues(ColType(col_), a, b, keySize_, true);
    }

    // The key qualifies by row matching's rule for operator op.
    int Qualifies(std::int32_t op, bool &yes) const
    {
        ExpTerm t = term_;
        t.op = op;
        int outcome = 0;
        int rc = CompareTermValue(t, key_, settings_, outcome);
        yes = outcome != 0;
        return rc;
    }

    // Adds the current row; true when the stop is reached. Rows extend the
    // last range or start a new one; the caller normalizes the ranges after
    // the scan, which gives the set AddScannedRowId would have built.
    bool Add()
    {
        std::int32_t id = static_cast<std::int32_t>(rowId_);
        std::int32_t n = RangeCount(set_);
        RowIdRange *last = n ? &RangesOf(set_)[n - 1] : nullptr;
        if (last && static_cast<std::int64_t>(id) == static_cast<std::int64_t>(last->last) + 1)
            last->last = id;
        else if (last && static_cast<std::int64_t>(id) + 1 == last->first)
            last->first = id;
        else if (!last || id < last->first || id > last->last)
            AppendRowIdRange(set_, id, id);
        if (set_->rowIds)
            AppendDynArrayItem(set_->rowIds, &id);
        ++count_;
        return stop_ != -1 && count_ >= stop_;
    }

    // A second bound that every added key must also meet.
    void AlsoRequire(const ExpTerm *term) { also_ = term; }

    int Top() { return drv_.TopIndex(index_); }
    int Next() { return drv_.NextKey(index_, key_, &rowId_); }
    int Previous() { return drv_.PreviousKey(index_, key_, &rowId_); }

    // Puts the cursor on the first key not below value; 1 when there is
    // none, 0 when the key is loaded, or a driver code.
    int PositionAt(const void *value, std::int32_t valueBytes)
    {
        seekSawOther_ = false;
        if (drv_.SeekKey) {
            std::int32_t other = 0;
            int rc = drv_.SeekKey(index_, value, static_cast<std::uint32_t>(std::max(valueBytes, 0)), key_, &rowId_,
                                  &other);
            if (rc == DBERR_END_OF_INDEX || rc == DBERR_KEY_NOT_FOUND)
                return 1;
            if (rc != 0 && rc != DBERR_MAYBE_FOUND_IT)
                return rc;
            if (!SeekOrdersAsValues(col_))
                return StepBackFrom(value);
            seekSawOther_ = other != 0;
            return 0;
        }
        if (!search_)
            if (int rc = drv_.AllocKey(index_, &search_))
                return rc;
        std::size_t room = static_cast<std::size_t>(index_->keyLength > 0 ? index_->keyLength : static_cast<std::uint32_t>(keySize_)) * 2 + 2;
        std::memset(search_, 0, room);
        std::memcpy(search_, value, std::min<std::size_t>(room, static_cast<std::size_t>(std::max(valueBytes, 0))));
        std::uint32_t found = 1;
        index_->flags |= kIndexExactCompare;
        int rc = drv_.FindRecord(index_, search_, &found);
        index_->flags &= ~kIndexExactCompare;
        if (rc == DBERR_END_OF_INDEX || rc == DBERR_KEY_NOT_FOUND)
            return 1;
        if (rc != 0 && rc != DBERR_MAYBE_FOUND_IT)
            return rc;
        if ((rc = drv_.CurrentKey(index_, key_, &rowId_)))
            return IsEndCode(rc) ? 1 : rc;
        return StepBackFrom(value);
    }

    // From the loaded key, back over keys that are not below the value,
    // wherever the search stopped, and on to the first that is not.
    int StepBackFrom(const void *value)
    {
        int rc;
        for (;;) {
            rc = Previous();
            if (rc == DBERR_TOP_OF_INDEX) {
                if ((rc = Top()))
                    return rc;
                rc = Next();
                return rc == 0 ? 0 : (IsEndCode(rc) ? 1 : rc);
            }
            if (rc)
                return rc;
            if (Order(key_, value) < 0) {
                rc = Next();
                return rc == 0 ? 0 : (IsEndCode(rc) ? 1 : rc);
            }
        }
    }

    // Walks forward from the loaded key (or from the top when fromTop),
    // adding keys that qualify under op, until stopWalk (a callable, or
    // nullptr for a walk to the end) says the rest cannot.
    // With lastHere the loaded key is the last the walk can take.
    template <class Stop>
    int Walk(bool fromTop, std::int32_t op, const Stop &stopWalk, bool lastHere = false)
    {
        int rc;
        if (fromTop) {
            if ((rc = Top()))
                return IsEndCode(rc) ? 0 : rc;
            rc = Next();
            if (rc)
                return IsEndCode(rc) ? 0 : rc;
        }
        for (;;) {
            if constexpr (!std::is_same_v<Stop, std::nullptr_t>)
                if (stopWalk())
                    return 0;
            bool yes = false;
            if ((rc = Qualifies(op, yes)))
                return rc;
            if (yes && also_) {
                int outcome = 0;
                if ((rc = CompareTermValue(*also_, key_, settings_, outcome)))
                    return rc;
                yes = outcome != 0;
            }
            if ((yes && Add()) || lastHere)
                return 0;
            rc = Next();
            if (rc)
                return IsEndCode(rc) || rc == DBERR_TOP_OF_INDEX ? 0 : rc;
        }
    }

    // From the first key not below value, while stopWalk allows. With
    // untilOther stopWalk ends the walk at the first key of another value,
    // so when the seek saw the next key differ, the found one is the last.
    template <class Stop>
    int WalkFrom(const void *value, std::int32_t bytes, std::int32_t op, const Stop &stopWalk, bool untilOther = false)
    {
        int rc = PositionAt(value, bytes);
        if (rc == 1)
            return 0;
        if (rc)
            return rc;
        return Walk(false, op, stopWalk, untilOther && seekSawOther_);
    }

    void *Key() const { return key_; }
    std::int32_t KeySize() const { return keySize_; }
    const MatchSettings &Settings() const { return settings_; }
    std::int32_t Rows() const { return count_; }

private:
    IndexRecord *index_;
    const ExpTerm &term_;
    RowIdRangeSet *set_;
    std::int32_t stop_;
    const DriverKeyProcs &drv_;   // bound by the caller, which outlives the scan
    MatchSettings settings_;
    const TableColumn *col_;
    std::int32_t keySize_ = 0;
    void *key_ = nullptr;
    alignas(8) unsigned char smallKey_[256];
    bool seekSawOther_ = false; // the key after the sought one holds another value
    void *search_ = nullptr;
    std::uint32_t rowId_ = 0;
    std::int32_t count_ = 0;
    const ExpTerm *also_ = nullptr;
};

int ScanIndexEqual(Scan &s, const ExpTerm &t)
{
    if (s.Ordered())
        return s.WalkFrom(t.value, t.valueSize, OP_EQ, [&] { return s.Order(s.Key(), t.value) != 0; }, true);
    return s.Walk(true, OP_EQ, nullptr);
}

int ScanIndexEqualNoCase(Scan &s, const ExpTerm &t)
{
    std::int32_t type = ColType(t.column);
    if (type != CT_CHAR && type != CT_VARCHAR)
        return ScanIndexEqual(s, t);
    // Keys equal but for case lie between the value in capitals and in small
    // letters, in the exact order of the index.
    int width = ColWidth(t.column);
    WString upper = CutText(static_cast<const char16_t *>(t.value), width);
    upper = PaddedText(upper, static_cast<std::size_t>(width), u' ');
    WString lower = upper;
    for (auto &c : upper)
        c = AsciiUpper(c);
    for (auto &c : lower)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
    return s.WalkFrom(upper.c_str(), static_cast<std::int32_t>((upper.size() + 1) * 2), OP_EQ,
                      [&] { return s.Order(s.Key(), lower.c_str()) > 0; });
}

int ScanEquality(Scan &s, const ExpTerm &t, bool cs)
{
    return cs ? ScanIndexEqual(s, t) : ScanIndexEqualNoCase(s, t);
}

int ScanIndexLess(Scan &s, const ExpTerm &t)
{
    // In index order from the top, up to the first key not below the value.
    if (s.Ordered())
        return s.Walk(true, OP_LT, [&] { return s.Order(s.Key(), t.value) >= 0; });
    return s.Walk(true, OP_LT, nullptr);
}

int ScanIndexGreater(Scan &s, const ExpTerm &t)
{
    if (s.Ordered())
        return s.WalkFrom(t.value, t.valueSize, OP_GT, nullptr);
    return s.Walk(true, OP_GT, nullptr);
}

int ScanIndexInList(Scan &s, const ExpTerm &t)
{
    std::int32_t itemSize = ListItemSize(t.column);
    bool numeric = NumericComparatorFor(ColType(t.column)) != nullptr;
    if (s.Ordered() && numeric && t.valueCount > 0) {
        const void *last = static_cast<const std::uint8_t *>(t.value) + static_cast<std::size_t>(itemSize) * static_cast<std::size_t>(t.valueCount - 1);
        return s.WalkFrom(t.value, itemSize, OP_IN, [&] { return s.Order(s.Key(), last) > 0; });
    }
    return s.Walk(true, OP_IN, nullptr);
}

int ScanIndexWithin(Scan &s, const ExpTerm &t)
{
    std::int32_t itemSize = ListItemSize(t.column);
    if (s.Ordered() && t.valueCount >= 2) {
        const void *high = static_cast<const std::uint8_t *>(t.value) + itemSize;
        return s.WalkFrom(t.value, itemSize, OP_WITHIN, [&] { return s.Order(s.Key(), high) > 0; });
    }
    return s.Walk(true, OP_WITHIN, nullptr);
}

// Pattern characters before the first wildcard; empty when a walk from the top is needed.
WString PatternPrefix(const char16_t *pattern, bool glob, const MatchSettings &set, int width)
{
    WString prefix;
    for (const char16_t *p = pattern; *p && static_cast<int>(prefix.size()) < width; ++p) {
        if (glob ? (*p == u'*' || *p == u'?' || *p == u'[') : (*p == set.singleWildcard || *p == set.multiWildcard))
            break;
        if (*p == u'\\')
            return WString();
        prefix.push_back(*p);
    }
    return prefix;
}

int ScanIndexPattern(Scan &s, const ExpTerm &t, bool glob)
{
    std::int32_t type = ColType(t.column);
    std::int32_t op = glob ? OP_MATCHES : OP_LIKE;
    if (type == CT_CHAR || type == CT_VARCHAR) {
        WString prefix = PatternPrefix(static_cast<const char16_t *>(t.value), glob, s.Settings(), ColWidth(t.column));
        if (!glob && !s.Settings().caseSensitive)
            for (auto &c : prefix)
                c = AsciiUpper(c);
        if (!prefix.empty() && prefix[0] != u' ') {
            // Keys before the prefix in exact order cannot begin with it,
            // in capitals or otherwise.
            return s.WalkFrom(prefix.c_str(), static_cast<std::int32_t>((prefix.size() + 1) * 2), op, nullptr);
        }
    }
    return s.Walk(true, op, nullptr);
}

bool IsLoneWildcard(const ExpTerm &t, char16_t wildcard)
{
    WString v(static_cast<const char16_t *>(t.value));
    while (!v.empty() && v.back() == u' ')
        v.pop_back();
    return v.size() == 1 && v[0] == wildcard;
}

int ComplementInto(RowIdRangeSet *scratch, std::int32_t rowCount)
{
    RowIdRangeSet *whole = NewRowIdRangeSet();
    RowIdRangeSet *found = NewRowIdRangeSet();
    if (!whole || !found) {
        FreeRowIdRangeSet(whole);
        FreeRowIdRangeSet(found);
        return DBERR_MEMORY_ALLOC;
    }
    if (rowCount > 0)
        AppendRowIdRange(whole, 1, rowCount);
    ReplaceRowIdRanges(found, scratch);
    ComplementRowIdRanges(whole, found, scratch);
    FreeRowIdRangeSet(whole);
    FreeRowIdRangeSet(found);
    return 0;
}

} // namespace

bool IsIndexedTerm(const ExpTerm &term)
{
    if (term.kind != TERM_COMPARE || !term.column || !term.column->index)
        return false;
    switch (ColType(term.column)) {
    case CT_LONGVARCHAR:
    case CT_LONGVARBINARY:
    case CT_UPDATECOUNT: // the driver orders none of these
        return false;
    default:
        return DriverHasKeyCursor(term.column->index->database);
    }
}

namespace {

// The index opened for a scan (with its table's letters) and the set
// emptied; drv is bound once here for the scan's cursor as well.
int PrepareIndexScan(IndexRecord *index, RowIdRangeSet *scratch, DriverKeyProcs &drv)
{
    drv = DriverProcsOf(index->database);
    if (!drv.HasKeyCursor())
        return DBERR_ENGINE_INTERNAL;
    if (!index->driverIndex && drv.OpenIndex) {
        TableHandle *table = index->table;
        if (int rc = drv.OpenIndex(index, table ? table->accessLetter : u'R', table ? table->shareLetter : u'R'))
            return rc;
    }
    ResetRowIdRangeSet(scratch);
    return 0;
}

} // namespace

int ScanIndexForTerm(IndexRecord *index, ExpTerm &term, RowIdRangeSet *scratch, std::int32_t rowCount,
                     bool caseSensitive, std::int32_t stop)
{
    DriverKeyProcs drv;
    if (int rc = PrepareIndexScan(index, scratch, drv))
        return rc;

    MatchSettings settings = SettingsOf(index->database);
    if ((term.op == OP_LIKE && IsLoneWildcard(term, settings.multiWildcard))
        || (term.op == OP_MATCHES && IsLoneWildcard(term, u'*'))) {
        std::int32_t n = (stop != -1 && stop < rowCount) ? stop : rowCount;
        if (n > 0)
            AppendRowIdRange(scratch, 1, n);
        FreeRowIdArray(scratch);
        return 0;
    }
    if (term.op == OP_SOUNDS && ConvertsIndexText(index->database))
        return DBERR_SOUNDEX_NOT_ASCII;

    Scan s(index, term, scratch, caseSensitive, stop, drv);
    if (int rc = s.Prepare())
        return rc;
    int rc = 0;
    switch (term.op) {
    case OP_EQ: rc = ScanEquality(s, term, caseSensitive); break;
    case OP_LT: rc = ScanIndexLess(s, term); break;
    case OP_GT: rc = ScanIndexGreater(s, term); break;
    case OP_LE:
    case OP_GE: {
        rc = term.op == OP_LE ? ScanIndexLess(s, term) : ScanIndexGreater(s, term);
        if (rc)
            break;
        RowIdRangeSet *equal = NewRowIdRangeSet();
        if (!equal)
            return DBERR_MEMORY_ALLOC;
        {
            Scan e(index, term, equal, caseSensitive, -1, drv);
            rc = e.Prepare();
            if (!rc)
                rc = ScanEquality(e, term, caseSensitive);
        }
        for (std::int32_t i = 0; !rc && i < RangeCount(equal); ++i)
            AppendRowIdRange(scratch, RangesOf(equal)[i].first, RangesOf(equal)[i].last);
        FreeRowIdRangeSet(equal);
        NormalizeRowIdRanges(scratch);
        break;
    }
    case OP_IN: rc = ScanIndexInList(s, term); break;
    case OP_NOTIN:
        rc = ScanIndexInList(s, term);
        if (!rc)
            rc = ComplementInto(scratch, rowCount);
        break;
    case OP_NE:
        rc = ScanEquality(s, term, caseSensitive);
        if (!rc)
            rc = ComplementInto(scratch, rowCount);
        break;
    case OP_WITHIN: rc = ScanIndexWithin(s, term); break;
    case OP_NOTWITHIN:
        rc = ScanIndexWithin(s, term);
        if (!rc)
            rc = ComplementInto(scratch, rowCount);
        break;
    case OP_LIKE: rc = ScanIndexPattern(s, term, false); break;
    case OP_MATCHES: rc = ScanIndexPattern(s, term, true); break;
    case OP_HAS:
    case OP_SOUNDS:
    case OP_BAND:
    case OP_IS_RESET:
    case OP_IS_SET: rc = s.Walk(true, term.op, nullptr); break;
    default: rc = DBERR_INVALID_EXP_OP; break;
    }
    if (!rc)
        NormalizeRowIdRanges(scratch);
    return rc;
}

namespace {

bool IsLowerBound(std::int32_t op) { return op == OP_GT || op == OP_GE; }
bool IsUpperBound(std::int32_t op) { return op == OP_LT || op == OP_LE; }

// A lower and an upper bound on one column answered by one walk between them.
int ScanIndexBetween(IndexRecord *index, ExpTerm &low, ExpTerm &high, RowIdRangeSet *scratch, bool caseSensitive)
{
    DriverKeyProcs drv;
    if (int rc = PrepareIndexScan(index, scratch, drv))
        return rc;
    Scan s(index, low, scratch, caseSensitive, -1, drv);
    if (int rc = s.Prepare())
        return rc;
    s.AlsoRequire(&high);
    bool inclusive = high.op == OP_LE;
    int rc = s.WalkFrom(low.value, low.valueSize, low.op, [&] {
        int c = s.Order(s.Key(), high.value);
        return inclusive ? c > 0 : c >= 0;
    });
    if (!rc)
        NormalizeRowIdRanges(scratch);
    return rc;
}

void SetWhole(RowIdRangeSet *set, std::int32_t n)
{
    ResetRowIdRangeSet(set);
    if (n > 0)
        AppendRowIdRange(set, 1, n);
}

// The intersection of two normalized range lists into out.
void Intersect(const RowIdRangeSet *a, const RowIdRangeSet *b, RowIdRangeSet *out)
{
    std::int32_t i = 0, j = 0;
    while (i < RangeCount(a) && j < RangeCount(b)) {
        RowIdRange x = RangesOf(a)[i], y = RangesOf(b)[j], r;
        if (IntersectRowIdRanges(x, y, &r))
            AppendRowIdRange(out, r.first, r.last);
        if (x.last < y.last)
            ++i;
        else
            ++j;
    }
}

bool ExplicitListOperator(std::int32_t op)
{
    return op == OP_EQ || op == OP_LT || op == OP_GT || op == OP_IN || op == OP_LIKE || op == OP_HAS
        || op == OP_SOUNDS || op == OP_WITHIN || op == OP_MATCHES;
}

// The one indexed comparison of an expression, scanned straight into the
// candidate set: its ranges are what their intersection with the whole
// table would leave (an index cannot name a row past the table's end but a
// damaged one, whose rows are cut off here as the intersection would).
int ScanLoneTerm(ExpTerm &t, RowIdRangeSet *set, std::int32_t count, std::int32_t cap, bool cs, bool explicitList,
                 std::int32_t stop)
{
    if (explicitList) {
        // most lookups find a row or two: the list starts small
        std::int32_t step = std::clamp<std::int32_t>(cap, 1, 512);
        set->rowIds = NewRowIdList(std::min<std::int32_t>(step, 16), step);
    }
    if (int rc = ScanIndexForTerm(t.column->index, t, set, count, cs, stop))
        return rc;
    std::int32_t n = RangeCount(set), kept = 0;
    RowIdRange *r = n ? RangesOf(set) : nullptr;
    for (std::int32_t i = 0; i < n; ++i) {
        RowIdRange x = r[i];
        x.first = std::max(x.first, 1);
        x.last = std::min(x.last, count);
        if (x.first <= x.last)
            r[kept++] = x;
    }
    if (n)
        set->ranges->count = kept;
    return 0;
}

} // namespace

int CollectIndexedRowIdRanges(TableHandle *base, ExpressionHandle *expression, std::int32_t limit,
                              RowIdRangeSet *set, int *mode)
{
    if (!base || !set || !mode)
        return DBERR_NULL_PTR_PARAM;
    std::int32_t count = 0;
    if (int rc = QueryTableRowCount(base, &count))
        return rc;
    std::int32_t cap = (limit != -1 && limit >= 0 && limit < count) ? limit : count;
    ResetRowIdRangeSet(set);
    // A list left from an earlier use would hide the ranges from the walk.
    FreeRowIdArray(set);
    if (count <= 0) {
        *mode = CANDIDATES_EXACT;
        return 0;
    }
    if (IsExpressionEmpty(expression)) {
        AppendRowIdRange(set, 1, cap);
        *mode = CANDIDATES_EXACT;
        return 0;
    }
    auto whole = [&] {
        SetWhole(set, count);
        *mode = CANDIDATES_TO_TEST;
        return 0;
    };
    if (base->kind != 0)
        return whole();

    int comparisons = 0, indexed = 0, ands = 0, ors = 0;
    ExpTerm *single = nullptr;
    for (std::int32_t i = 0; i < expression->termCount; ++i) {
        ExpTerm &t = expression->terms[i];
        if (t.kind == TERM_COMPARE) {
            ++comparisons;
            if (IsIndexedTerm(t)) {
                ++indexed;
                single = &t;
            }
        } else if (t.kind == TERM_LOGICAL) {
            (t.logicalOp == LOGOP_AND ? ands : ors) += 1;
        }
    }
    bool allIndexed = indexed == comparisons;
    bool intersect;
    if (comparisons == 1) {
        if (!allIndexed)
            return whole();
        intersect = true;
    } else if (ors && !ands) {
        if (!allIndexed)
            return whole();
        intersect = false;
    } else if (ands && !ors) {
        intersect = true;
    } else {
        return whole();
    }
    *mode = allIndexed ? CANDIDATES_EXACT : CANDIDATES_TO_TEST;
    bool explicitList = indexed == 1 && intersect && *mode == CANDIDATES_EXACT && ExplicitListOperator(single->op);
    std::int32_t stop = explicitList ? limit : -1;
    bool cs = expression->database && (expression->database->flags & kDbCaseSensitive);
    if (comparisons == 1)
        return ScanLoneTerm(*single, set, count, cap, cs, explicitList, stop);
    if (intersect)
        AppendRowIdRange(set, 1, count);

    RowIdRangeSet *scratch = NewRowIdRangeSet();
    RowIdRangeSet *combined = NewRowIdRangeSet();
    if (!scratch || !combined) {
        FreeRowIdRangeSet(scratch);
        FreeRowIdRangeSet(combined);
        return DBERR_MEMORY_ALLOC;
    }
    int rc = 0;
    // Terms already answered by a walk between two bounds (a few terms are
    // marked on the stack).
    bool answeredFew[16] = {};
    std::unique_ptr<bool[]> answeredMany;
    if (expression->termCount > 16)
        answeredMany.reset(new bool[static_cast<std::size_t>(expression->termCount)]());
    bool *answered = answeredMany ? answeredMany.get() : answeredFew;
    for (std::int32_t i = 0; i < expression->termCount && !rc; ++i) {
        ExpTerm &t = expression->terms[i];
        if (!IsIndexedTerm(t) || answered[static_cast<std::size_t>(i)])
            continue;
        if (explicitList && !scratch->rowIds) {
            // most lookups find a row or two: the list starts small
            std::int32_t step = std::clamp<std::int32_t>(cap, 1, 512);
            scratch->rowIds = NewRowIdList(std::min<std::int32_t>(step, 16), step);
        }
        // Both bounds of a range on one column: one walk instead of two
        // scans that each reach an end of the index.
        ExpTerm *other = nullptr;
        if (intersect && !explicitList && (IsLowerBound(t.op) || IsUpperBound(t.op)) &&
            IndexOrdersValues(t.column, cs)) {
            for (std::int32_t j = i + 1; j < expression->termCount && !other; ++j) {
                ExpTerm &u = expression->terms[j];
                if (!answered[static_cast<std::size_t>(j)] && IsIndexedTerm(u) && u.column == t.column &&
                    (IsLowerBound(t.op) ? IsUpperBound(u.op) : IsLowerBound(u.op))) {
                    other = &u;
                    answered[static_cast<std::size_t>(j)] = true;
                }
            }
        }
        if (other) {
            ExpTerm &low = IsLowerBound(t.op) ? t : *other;
            ExpTerm &high = IsLowerBound(t.op) ? *other : t;
            if ((rc = ScanIndexBetween(t.column->index, low, high, scratch, cs)))
                break;
        } else if ((rc = ScanIndexForTerm(t.column->index, t, scratch, count, cs, stop)))
            break;
        NormalizeRowIdRanges(scratch);
        if (intersect && RangeCount(set) == 1 && scratch->ranges) {
            // One range so far (the whole table before the first term): the
            // intersection is the scan's ranges cut to it, taken as they are.
            const RowIdRange bound = RangesOf(set)[0];
            RowIdRange *r = RangesOf(scratch);
            std::int32_t kept = 0;
            for (std::int32_t k = 0; k < RangeCount(scratch); ++k) {
                RowIdRange x{std::max(r[k].first, bound.first), std::min(r[k].last, bound.last)};
                if (x.first <= x.last)
                    r[kept++] = x;
            }
            scratch->ranges->count = kept;
            std::swap(set->ranges, scratch->ranges);
            set->cursorRange = set->cursorRow = -1;
        } else {
            ResetRowIdRangeSet(combined);
            if (intersect) {
                Intersect(set, scratch, combined);
            } else {
                for (std::int32_t k = 0; k < RangeCount(scratch); ++k)
                    AppendRowIdRange(combined, RangesOf(scratch)[k].first, RangesOf(scratch)[k].last);
                for (std::int32_t k = 0; k < RangeCount(set); ++k)
                    AppendRowIdRange(combined, RangesOf(set)[k].first, RangesOf(set)[k].last);
            }
            DynArray *keepList = set->rowIds;
            set->rowIds = nullptr;
            ReplaceRowIdRanges(set, combined);
            NormalizeRowIdRanges(set);
            set->rowIds = keepList;
        }
        if (explicitList && scratch->rowIds) {
            FreeDynArray(set->rowIds);
            set->rowIds = scratch->rowIds;
            scratch->rowIds = nullptr;
        }
    }
    FreeRowIdRangeSet(scratch);
    FreeRowIdRangeSet(combined);
    if (rc)
        return rc;
    if (*mode == CANDIDATES_TO_TEST && RangeCount(set) == 0)
        SetWhole(set, count);
    return 0;
}

} // namespace karstx::query
