/*
 * Stands in for a table and its driver so that query code can run on rows held in memory. A test
 * adds columns first, then rows and values, then indexes, since a row takes the record width known
 * when it is added and an index copies the keys of that moment. Query code reaches the static
 * procedures through the driver slot in the database record; they find their data through the
 * index record's driverIndex or a shared map from table record to FakeTable. Each index has one
 * cursor, which searches and steps move.
 */
#pragma once
// A table of hand-built row images with sorted in-memory indexes behind the
// driver's key procedures, for tests of matching and index-driven selection.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "records/KarstResultCodes.h"
#include "karstx/query/QueryRecords.h"
#include "karstx/query/ValueComparators.h"

namespace querytest {

using namespace karstx::query;

// Once Index has filled it, record points at part and back at this object, so it must keep its
// address; FakeTable holds it by unique_ptr for that.
struct FakeIndex {
    struct Entry {
        std::vector<std::uint8_t> key;
        // Counts from 1, so that 0 can mean no row.
        std::int32_t rowId;
    };
    IndexRecord record{};
    karstx::IndexKeyPart part{};
    TableColumn *column = nullptr;
    std::vector<Entry> entries;
    // Position in entries: -1 is before the first, entries.size() is past the last.
    std::int64_t cursor = -1;
    // A search that finds equal keys stops on the last of them, as a search
    // may that ends in a lower level of a tree.
    bool landOnLastEqual = false;
};

class FakeTable {
public:
    explicit FakeTable(bool caseSensitive = false)
    {
        db.signature = karstx::kDatabaseSignature;
        db.flags = caseSensitive ? kDbCaseSensitive : 0;
        db.singleWildcard = u'?';
        db.multiWildcard = u'*';
        db.driver = &Slot();
        table.signature = kSignatureTable;
        table.database = &db;
        table.vardata.table = &table;
        table.accessLetter = u'R';
        table.shareLetter = u'R';
        // Indexes, table.columns and callers keep pointers into this vector. They stay valid up to
        // 64 columns; one more would move the storage.
        columns.reserve(64);
        Owners()[&table] = this;
    }
    ~FakeTable() { Owners().erase(&table); }
    FakeTable(const FakeTable &) = delete;
    FakeTable &operator=(const FakeTable &) = delete;

    // Puts the column at the end of the record in a slot rounded up to 8 bytes. CT_CHAR of width 5
    // has 10 bytes of text, a 12-byte buffer with the terminator, and takes 16 bytes of the row.
    // Rows that already exist are not widened.
    TableColumn &AddColumn(const char16_t *name, std::int32_t type, std::int32_t width = 0)
    {
        TableColumn c{};
        std::u16string n(name);
        std::copy(n.begin(), n.end(), c.name);
        c.type = static_cast<std::uint32_t>(type);
        c.width = static_cast<std::uint32_t>(width);
        switch (type) {
        case CT_CHAR: case CT_NUMERIC: case CT_DATE: case CT_TIME: case CT_TIMESTAMP: case CT_DECIMAL:
            c.byteWidth = 2 * c.width;
            c.bufferWidth = 2 * c.width + 2;
            break;
        case CT_BOOLEAN: c.width = 1; c.byteWidth = 2; c.bufferWidth = 4; break;
        case CT_BINARY: c.byteWidth = c.width; c.bufferWidth = c.width; break;
        case CT_TINYINT: case CT_BYTE: c.byteWidth = c.bufferWidth = 1; break;
        case CT_SMALLINT: case CT_WORD: case CT_UPDATECOUNT: c.byteWidth = c.bufferWidth = 2; break;
        case CT_FLOAT: case CT_LONGINT: case CT_QWORD: c.byteWidth = c.bufferWidth = 8; break;
        default: c.byteWidth = c.bufferWidth = 4; break;
        }
        c.rowOffset = static_cast<std::uint32_t>(recordWidth);
        recordWidth += static_cast<std::int32_t>((c.bufferWidth + 7) / 8 * 8);
        c.table = &table;
        columns.push_back(c);
        table.columns = columns.data();
        table.columnCount = static_cast<std::uint32_t>(columns.size());
        table.rowBufferWidth = static_cast<std::uint32_t>(recordWidth);
        return columns.back();
    }

    TableColumn &Col(std::size_t i) { return columns[i]; }

    // A new zeroed row; returns its 0-based position.
    std::size_t AddRow()
    {
        rows.emplace_back(static_cast<std::size_t>(recordWidth), 0);
        // An empty fixed text need not be zeros: CT_CHAR, CT_NUMERIC and CT_DECIMAL are filled
        // with spaces.
        for (auto &c : columns)
            if (IsFixedText(ColType(&c)))
                SetText(rows.size() - 1, c, u"");
        return rows.size() - 1;
    }

    static bool IsFixedText(std::int32_t t)
    {
        return t == CT_CHAR || t == CT_NUMERIC || t == CT_DATE || t == CT_TIME || t == CT_TIMESTAMP
            || t == CT_DECIMAL || t == CT_BOOLEAN;
    }

    // Cuts the text to the width and pads it by type. At width 5, "42" gets three spaces in front
    // in CT_NUMERIC and three behind in CT_CHAR or CT_DECIMAL; other types get zeros. Clearing the
    // whole buffer first leaves the terminator in place.
    void SetText(std::size_t row, const TableColumn &c, const std::u16string &text)
    {
        auto *p = reinterpret_cast<char16_t *>(rows[row].data() + c.rowOffset);
        std::u16string s = text.substr(0, static_cast<std::size_t>(c.width));
        if (c.type == CT_NUMERIC)
            s = std::u16string(static_cast<std::size_t>(c.width) - s.size(), u' ') + s;
        else if (c.type == CT_CHAR || c.type == CT_DECIMAL)
            s.append(static_cast<std::size_t>(c.width) - s.size(), u' ');
        std::memset(p, 0, static_cast<std::size_t>(c.bufferWidth));
        std::memcpy(p, s.data(), s.size() * 2);
    }

    // T must have the size of the stored value, since sizeof v bytes are written whatever the
    // column's type: a CT_SMALLINT needs a 16-bit argument, not a plain int.
    template <typename T>
    void SetNumber(std::size_t row, const TableColumn &c, T v)
    {
        std::memcpy(rows[row].data() + c.rowOffset, &v, sizeof v);
    }

    void SetBytes(std::size_t row, const TableColumn &c, const std::vector<std::uint8_t> &b)
    {
        std::memcpy(rows[row].data() + c.rowOffset, b.data(), std::min<std::size_t>(b.size(), c.byteWidth));
    }

    // A long text value (CT_VARCHAR, CT_LONGVARCHAR) stored as an item.
    void SetLongText(std::size_t row, const TableColumn &c, const std::u16string &text)
    {
        // Reference 0 stands for an empty text and has no item. Replacing a text adds a new item
        // and leaves the former one in the map.
        std::uint32_t ref = 0;
        if (!text.empty()) {
            ref = static_cast<std::uint32_t>(items.size() + 1);
            items[ref] = text;
        }
        SetNumber(row, c, ref);
    }

    const void *Row(std::size_t row) const { return rows[row].data(); }

    // Builds (or rebuilds) an index on a column from the current rows.
    FakeIndex &Index(TableColumn &c)
    {
        // Earlier indexes on the column stay in the list with their old keys, while c.index moves
        // to the new one. c must be one of this table's own columns, because its address is kept.
        auto idx = std::make_unique<FakeIndex>();
        idx->record.database = &db;
        idx->record.table = &table;
        idx->record.keyLength = KeyBytes(c);
        idx->part.column = &c;
        idx->record.keyPartCount = 1;
        idx->record.keyParts = &idx->part;
        idx->record.driverIndex = idx.get();
        idx->column = &c;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (deleted.count(r))
                continue;
            // The same size as in AllocKey, because CopyKey copies the whole entry into such a
            // buffer. Text of width 5 has a key length of 10 and a buffer of 22 bytes.
            std::vector<std::uint8_t> key(static_cast<std::size_t>(idx->record.keyLength) * 2 + 2, 0);
            if (c.type == CT_VARCHAR) {
                // The row holds just a reference, so the key is made from the item's text, cut or
                // filled with spaces to the width.
                std::uint32_t ref;
                std::memcpy(&ref, rows[r].data() + c.rowOffset, 4);
                std::u16string s = ref ? items[ref] : std::u16string();
                s = s.substr(0, static_cast<std::size_t>(c.width));
                s.append(static_cast<std::size_t>(c.width) - s.size(), u' ');
                std::memcpy(key.data(), s.data(), s.size() * 2);
            } else {
                std::memcpy(key.data(), rows[r].data() + c.rowOffset, static_cast<std::size_t>(c.byteWidth));
            }
            idx->entries.push_back({key, static_cast<std::int32_t>(r + 1)});
        }
        // Equal keys are ordered by row id, so the order of duplicates is fixed.
        std::sort(idx->entries.begin(), idx->entries.end(), [&c](const auto &a, const auto &b) {
            int k = CompareColumnValues(ColType(&c), a.key.data(), b.key.data(), KeyCompare(c), true);
            return k != 0 ? k < 0 : a.rowId < b.rowId;
        });
        c.index = &idx->record;
        indexes.push_back(std::move(idx));
        return *indexes.back();
    }

    static std::uint32_t KeyBytes(const TableColumn &c)
    {
        // For CT_VARCHAR byteWidth covers the 4-byte reference, not the text, so the key length
        // comes from the width.
        return c.type == CT_VARCHAR ? c.width * 2 : c.byteWidth;
    }
    static std::int32_t KeyCompare(const TableColumn &c)
    {
        if (c.type == CT_VARCHAR || IsFixedText(ColType(&c)))
            return ColWidth(&c) * 2 + 2;
        return ColStorage(&c);
    }

    DatabaseHandle db{};
    TableHandle table{};
    std::vector<TableColumn> columns;
    std::vector<std::vector<std::uint8_t>> rows;
    std::map<std::uint32_t, std::u16string> items;
    std::vector<std::unique_ptr<FakeIndex>> indexes;
    // Row positions, from 0, that Index leaves out. The presence of an entry counts, not its bool.
    std::map<std::size_t, bool> deleted;
    std::int32_t recordWidth = 0;

    // The procedures stand in for the driver's; public so that a test can
    // replace some of them by the driver's own.
    static FakeIndex *Of(IndexRecord *r) { return static_cast<FakeIndex *>(r->driverIndex); }

    // The table procedures receive a table record and nothing of the FakeTable around it; this map
    // leads back. Owner throws for a record that is not registered.
    static std::map<const TableHandle *, FakeTable *> &Owners()
    {
        static std::map<const TableHandle *, FakeTable *> owners;
        return owners;
    }
    static FakeTable *Owner(const TableHandle *t) { return Owners().at(t); }

    static std::int32_t CopyKey(FakeIndex *f, void *key, std::uint32_t *rowId)
    {
        // The cursor must be on an entry, which the callers check first.
        const auto &e = f->entries[static_cast<std::size_t>(f->cursor)];
        std::memcpy(key, e.key.data(), e.key.size());
        *rowId = static_cast<std::uint32_t>(e.rowId);
        return 0;
    }

    static std::int32_t OpenIndex(IndexRecord *, std::int32_t, std::int32_t) { return 0; }
    static std::int32_t AllocKey(IndexRecord *i, void **key)
    {
        *key = std::calloc(static_cast<std::size_t>(i->keyLength) * 2 + 2, 1);
        return *key ? 0 : karstx::DBERR_MEMORY_ALLOC;
    }
    static std::int32_t FreeKey(void *key)
    {
        std::free(key);
        return 0;
    }
    // Stops on the first entry not below the key. With keys 10, 20, 20, 30, a search for 20
    // returns 0 at position 1, or 2 with landOnLastEqual; 25 returns DBERR_MAYBE_FOUND_IT at
    // position 3; 40 returns DBERR_END_OF_INDEX with the cursor at 4. An empty index leaves the
    // cursor alone.
    static std::int32_t FindRecord(IndexRecord *i, const void *key, std::uint32_t *rowId)
    {
        FakeIndex *f = Of(i);
        bool exact = (i->flags & kIndexExactCompare) != 0;
        *rowId = 0;
        if (f->entries.empty())
            return karstx::DBERR_KEY_NOT_FOUND;
        std::int32_t size = KeyCompare(*f->column);
        std::int32_t type = ColType(f->column);
        for (std::size_t k = 0; k < f->entries.size(); ++k) {
            int c = CompareColumnValues(type, f->entries[k].key.data(), key, size, exact);
            if (c >= 0) {
                if (c == 0 && f->landOnLastEqual)
                    while (k + 1 < f->entries.size()
                           && CompareColumnValues(type, f->entries[k + 1].key.data(), key, size, exact) == 0)
                        ++k;
                f->cursor = static_cast<std::int64_t>(k);
                *rowId = static_cast<std::uint32_t>(f->entries[k].rowId);
                return c == 0 ? 0 : karstx::DBERR_MAYBE_FOUND_IT;
            }
        }
        f->cursor = static_cast<std::int64_t>(f->entries.size());
        return karstx::DBERR_END_OF_INDEX;
    }
    static std::int32_t CurrentKey(IndexRecord *i, void *key, std::uint32_t *rowId)
    {
        FakeIndex *f = Of(i);
        *rowId = 0;
        // Before the first entry this also reports the end of the index; rowId is then 0 and key
        // untouched.
        if (f->cursor < 0 || f->cursor >= static_cast<std::int64_t>(f->entries.size()))
            return karstx::DBERR_END_OF_INDEX;
        return CopyKey(f, key, rowId);
    }
    static std::int32_t NextKey(IndexRecord *i, void *key, std::uint32_t *rowId)
    {
        FakeIndex *f = Of(i);
        *rowId = 0;
        if (f->cursor + 1 >= static_cast<std::int64_t>(f->entries.size())) {
            // Parks past the last entry, so further calls keep failing and PreviousKey gives the
            // last entry.
            f->cursor = static_cast<std::int64_t>(f->entries.size());
            return karstx::DBERR_END_OF_INDEX;
        }
        ++f->cursor;
        return CopyKey(f, key, rowId);
    }
    static std::int32_t PreviousKey(IndexRecord *i, void *key, std::uint32_t *rowId)
    {
        FakeIndex *f = Of(i);
        *rowId = 0;
        if (f->cursor <= 0) {
            // Parks before the first entry, from where NextKey gives that entry again.
            f->cursor = -1;
            return karstx::DBERR_TOP_OF_INDEX;
        }
        --f->cursor;
        return CopyKey(f, key, rowId);
    }
    static std::int32_t TopIndex(IndexRecord *i)
    {
        Of(i)->cursor = -1;
        return 0;
    }
    // Deleted rows count too, so the result covers the highest row id.
    static std::int32_t QueryTableSize(TableHandle *t, std::uint32_t *count)
    {
        *count = static_cast<std::uint32_t>(Owner(t)->rows.size());
        return 0;
    }
    // Sizes are in bytes. Capacity is the length plus 8 rounded up to a multiple of 64, less the
    // 8: length 46 gives 56, length 60 gives 120.
    static std::int32_t QueryVardataSize(VardataHandle *v, std::uint32_t ref, std::uint32_t *length, std::uint32_t *capacity)
    {
        FakeTable *ft = Owner(v->table);
        auto it = ft->items.find(ref);
        if (it == ft->items.end())
            return karstx::DBERR_FILE_SEEK;
        *length = static_cast<std::uint32_t>(it->second.size() * 2);
        *capacity = (*length + 8 + 63) / 64 * 64 - 8;
        return 0;
    }
    static std::int32_t RetrieveVardataItem(VardataHandle *v, std::uint32_t ref, void *buffer)
    {
        FakeTable *ft = Owner(v->table);
        auto it = ft->items.find(ref);
        if (it == ft->items.end())
            return karstx::DBERR_FILE_READ;
        // Writes no terminator; buffer must hold the length that QueryVardataSize reports.
        std::memcpy(buffer, it->second.data(), it->second.size() * 2);
        return 0;
    }

    // One slot, built on first use, serves all FakeTables, so a procedure replaced in it changes
    // for every one of them until it is put back.
    static karstx::DriverSlot &Slot()
    {
        static karstx::DriverSlot slot = [] {
            karstx::DriverSlot d;
            auto set = [&d](int id, auto fn) { d.procedures[static_cast<std::size_t>(id)] = reinterpret_cast<void *>(fn); };
            set(DRV_OPEN_INDEX, &OpenIndex);
            set(DRV_ALLOC_KEY, &AllocKey);
            set(DRV_FREE_KEY, &FreeKey);
            set(DRV_FIND_RECORD, &FindRecord);
            set(DRV_CURRENT_KEY, &CurrentKey);
            set(DRV_NEXT_KEY, &NextKey);
            set(DRV_PREVIOUS_KEY, &PreviousKey);
            set(DRV_TOP_INDEX, &TopIndex);
            set(DRV_QUERY_TABLE_SIZE, &QueryTableSize);
            set(DRV_QUERY_VARDATA_SIZE, &QueryVardataSize);
            set(DRV_RETRIEVE_VARDATA_ITEM, &RetrieveVardataItem);
            return d;
        }();
        return slot;
    }
};

} // namespace querytest
