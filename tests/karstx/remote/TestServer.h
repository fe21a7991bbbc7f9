/*
 * Answers requests in memory: answer() reads the request's signature, records the request, writes
 * a three-word head, lets data() add what that request code calls for, and closes most replies
 * with the list of catalog updates. data() tries tableDefinition() first and falls through to
 * selectData() for codes it does not know. The handlers share `tables`, `columnsOf`, `order` and
 * `selectColumns`, so a reply depends on the requests before it: a select must be made before its
 * rows are fetched or sorted. A handler that adds a table sets `updatesOnce`, and answer() then
 * packs a fresh description() behind the data.
 */
#pragma once
// A small server for the client/server tests, written from the request
// table: it keeps one database with one table and one index, answers every
// request the client sends, and records what it was asked.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ServerDescription.h"
#include "driver/TestProtocolHooks.h"
#include "karstx/core/interface/KarstTypes.h"
#include "karstx/core/remote/KarstWire.h"
#include "karstx/core/remote/KarstWireSelect.h"

namespace karstx::testing {

// Tests set the public fields directly, also between requests. Nothing here locks, so a test must
// not change fields while answer() may be running on another thread.
class TestServer : public TestServerPort {
public:
    struct Seen {
        std::uint32_t code;
        std::vector<std::uint8_t> bytes; // after the signature
    };

    // Knobs of the tests.
    bool swap = false;                  // the server's byte order is the other one
    // Only handed back through answer()'s `delay` argument; the server itself does not wait.
    int delayMs = 0;                    // how long each reply takes
    // A nonzero value keeps answer() from calling data(), so the request is recorded in `seen` but
    // changes no tables, selects or columns. The value stays in force until a test sets it again.
    std::int32_t result = 0;            // the result of the next replies
    // Honoured only by the request codes that test it, each spoiling its own count, length or
    // description; the other replies stay well formed.
    bool lengthsPastReply = false;      // counts that reach beyond the reply
    bool sendUpdates = false;           // replies carry a catalog update
    bool announceCreated = true;        // a made table comes back in the updates
    std::vector<std::u16string> uncatalogNames{u"ITEMS.qtb"};
    std::vector<std::u16string> exportNames{u"exp-1.txt", u"exp-1.qvd"};
    std::u16string downloadContent = u"file body";
    std::u16string uploadedFrom;
    std::u16string lastDownloadName;
    std::uint32_t longValueKind = 2;    // 1: as a server file, 2: inline
    std::vector<Seen> seen;
    std::string folder;                 // where delivered files are written

    // Built anew at each call from `tables`, `columnsOf` and `stamp`, so a change to one of these
    // shows up in the next description without further steps.
    wire::WireDatabase description() const
    {
        wire::WireDatabase d;
        d.version = u"V4.3";
        d.name = u"REMOTE";
        d.description = u"served";
        d.driverClass = u"karst2";
        d.folder = u"/srv/db/";
        d.tableExt = u".qtb";
        d.indexExt = u".qdx";
        d.vardataExt = u".vld";
        d.singleWildcard = u'?';
        d.multiWildcard = u'*';
        d.flags = 0x1;
        d.retryCount = 120;
        d.retrySleep = 1000;
        d.stamp = stamp;
        d.openMode = 1;
        d.session = 0x5E55;
        d.security = 0x1FFFF;
        for (const std::u16string &name : tables) {
            wire::WireTable t;
            t.name = name;
            // Tables other than ITEMS share the id 8, so tableOfId(8) gives the first of them in
            // `tables`. A test that alters a made table by its id should have only one such table.
            t.serverTableId = name == u"ITEMS" ? 7 : 8;
            wire::WireColumn id;
            id.name = u"ID";
            // The first two words are what layoutOf() reads as type and width: here 9 and 4, for
            // LABEL 1 and 20.
            id.words = {9, 4, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
            wire::WireColumn label;
            label.name = u"LABEL";
            label.words = {1, 20, 21, 20, 21, 21, 21, 0, 4, 4, 0, 0, 0, 0};
            wire::WireColumn seq;
            seq.name = u"SEQ";
            seq.words = {14, 4, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
            t.columns = {id, label, seq};
            // Columns changed by an alter request replace the built-in three; columnsFor() puts
            // them into the map on first use.
            if (auto it = columnsOf.find(name); it != columnsOf.end())
                t.columns = it->second;
            if (name == u"ITEMS")
                t.indexNames = {u"ITEMS_ID"};
            d.tables.push_back(t);
        }
        // The index is described whatever `tables` holds, so a test that takes ITEMS out of the
        // list still sends an index naming it.
        wire::WireIndex x;
        x.name = u"ITEMS_ID";
        x.keyExpression = u"ID";
        x.tableName = u"ITEMS";
        x.keyLength = 4;
        x.keyKind = 1;
        x.parts = {u"ID"};
        d.indexes = {x};
        return d;
    }

    // The live catalog: handlers append the tables they make, and description() lists them in this
    // order.
    std::vector<std::u16string> tables{u"ITEMS"};
    std::uint32_t stamp = 0x1234;

    // The head is three words: the free word at byte 0, the signature at 4 and the result at 8.
    // refuse(), the late result below and the 0x2C handler rely on these offsets, so a change to
    // the head must be made in all of them.
    std::vector<std::uint8_t> answer(const std::uint8_t *request, std::uint32_t count, int &delay) override
    {
        delay = delayMs;
        wire::ReplyReader in(request, count);
        std::uint32_t sig = in.word();
        std::uint32_t code = sig & 0xFFFF;
        // Recorded before the answer is worked out, so refused and failed requests are seen too.
        // The bytes are copied from behind the signature, which requires a request of at least 4
        // bytes.
        seen.push_back({code, std::vector<std::uint8_t>(request + 4, request + count)});
        std::vector<std::uint8_t> out;
        put(out, count + 12); // free word: the protocol may carry the length
        put(out, wire::kSignatureBase | code);
        put(out, static_cast<std::uint32_t>(result));
        // Reset for each request, or a code set for an earlier one, such as the 1099 of a missing
        // row, would be written into this reply as well.
        replyResult = result;
        if (result == 0)
            data(code, in, out);
        // The result word went out before data() ran, so a code found later is patched in at byte
        // 8. It passes through put() first to get the server's byte order. With `result` 0 and a
        // row number out of range, the 0 at byte 8 becomes 1099.
        if (replyResult != result) { // a request that answers with a code of its own
            std::vector<std::uint8_t> word;
            put(word, static_cast<std::uint32_t>(replyResult));
            std::memcpy(out.data() + 8, word.data(), 4);
        }
        // Cleared at once so that only this reply ends early; the next one has its update list
        // again.
        if (endsWithData) {
            endsWithData = false;
            return out;
        }
        // The update list is a 1 followed by a description for an update, then a closing 0; with
        // nothing to tell it is the 0 alone. Replies to these five codes carry no list, not even
        // the 0. The list is added for a nonzero result too.
        if (code != 0x03 && code != 0x0B && code != 0x57 && code != 0x58 && code != 0x2C) {
            if (sendUpdates || updatesOnce) {
                updatesOnce = false;
                put(out, 1);
                packDescription(out);
            }
            put(out, 0);
        }
        return out;
    }

    std::int32_t acceptFile(const std::u16string &localPath) override
    {
        uploadedFrom = localPath;
        return 0;
    }

    // Writes `downloadContent` under the name the last 0x24 request gave, so that request has to
    // come first. A slash is added only where needed: "/tmp/x" and "a.txt" give "/tmp/x/a.txt",
    // while an empty `into` gives the bare name. Path and content are narrowed unit by unit, so
    // they should be ASCII. The return is 0 even if the file could not be opened.
    std::int32_t deliverFile(const std::u16string &into, std::u16string &localPath) override
    {
        std::u16string path = into + (into.empty() || into.back() == u'/' ? u"" : u"/") + lastDownloadName;
        std::string narrow(path.begin(), path.end());
        std::ofstream(narrow, std::ios::binary) << std::string(downloadContent.begin(), downloadContent.end());
        localPath = path;
        return 0;
    }

    // Searches from the newest request backwards and gives null if the code was never seen. The
    // pointer refers into `seen`, so the next request may invalidate it; read what is needed
    // before sending more.
    const Seen *last(std::uint32_t code) const
    {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->code == code)
                return &*it;
        return nullptr;
    }
    int count(std::uint32_t code) const
    {
        int n = 0;
        for (const Seen &s : seen)
            n += s.code == code;
        return n;
    }

    // ---- table definition requests ----
    std::map<std::u16string, std::vector<wire::WireColumn>> columnsOf; // tables whose columns changed
    // The driver's limits the description gives, by capability number: long
    // text, long binary and varchar columns, and the widest column.
    CapabilityTable capabilities = [] {
        // Value initialization makes the entries not named below 0.
        CapabilityTable c{};
        c[DCAP_LONGVARCHAR] = c[DCAP_BLOB] = c[DCAP_VARCHAR] = 16;
        c[DCAP_MAX_COL_WIDTH] = 255;
        return c;
    }();
    // Fewer than 32 leaves the later entries out. More makes the writer invent values for the
    // extra ones: with 34, entries 33 and 34 are sent as 65 and 66.
    std::uint32_t capabilityWords = 32; // how many entries the description sends
    int uploads = 0;              // server names handed out: "up-1.tmp", "up-2.tmp", ...
    // Compared with `uploads` after counting up, so 0 refuses none. A refused upload uses up its
    // number: with 2 here, the first gets "up-1.tmp", the second is refused and the third gets
    // "up-3.tmp".
    int failUpload = 0;           // the upload (counting from 1) that the server refuses
    std::vector<std::u16string> deleted; // server files the client asked to delete

private:
    // A column of a specification item "NAME integer" or "NAME char(n)".
    static wire::WireColumn columnOf(const std::u16string &item)
    {
        // Splits at the first blank, so an item must not start with one. "NAME char(20)" takes the
        // digits between the parenthesis and the last character and gives the words 1, 20, 40, 20,
        // 42, 0, 21. Another type, or none, becomes the integer form; a char width that is not a
        // number makes std::stoul throw.
        wire::WireColumn c;
        std::size_t blank = item.find(u' ');
        c.name = item.substr(0, blank);
        std::u16string type = blank == std::u16string::npos ? u"" : item.substr(blank + 1);
        if (type.rfind(u"char(", 0) == 0) {
            std::uint32_t w = static_cast<std::uint32_t>(std::stoul(std::string(type.begin() + 5, type.end() - 1)));
            c.words = {1, w, 2 * w, w, 2 * w + 2, 0, w + 1, 0, 0, 0, 0, 0, 0, 0};
        } else {
            c.words = {9, 4, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
        }
        return c;
    }

    // Copies the table's described columns into `columnsOf` on first use, so that changes made
    // through the returned reference last and appear in later descriptions. std::map keeps such
    // references valid when other tables are added. An unknown name yields a static vector outside
    // the map, which no description reads.
    std::vector<wire::WireColumn> &columnsFor(const std::u16string &table)
    {
        auto it = columnsOf.find(table);
        if (it == columnsOf.end()) {
            wire::WireDatabase d = description();
            for (const wire::WireTable &t : d.tables)
                if (t.name == table)
                    it = columnsOf.emplace(table, t.columns).first;
        }
        static std::vector<wire::WireColumn> none;
        return it == columnsOf.end() ? none : it->second;
    }

    std::u16string tableOfId(std::uint32_t tid)
    {
        for (const wire::WireTable &t : description().tables)
            if (t.serverTableId == tid)
                return t.name;
        return {};
    }

    // The new table is not sent here: the flag makes answer() append the description after the
    // current data. With `announceCreated` off the server does not keep the table either.
    void announce(const std::u16string &name)
    {
        if (announceCreated) {
            tables.push_back(name);
            updatesOnce = true;
        }
    }

    // Cuts the reply back to the free word and the signature, dropping the 0 already written as
    // result, and puts the code in its place. `replyResult` stays untouched, so answer() does not
    // patch the word again.
    void refuse(std::vector<std::uint8_t> &out, std::uint32_t code)
    {
        out.resize(8);
        put(out, code);
    }

    // Returns true when the reply's data is finished, and data() then looks no further. On false
    // nothing has been read from `in` or written to `out`, so the next handler can start at the
    // first field.
    bool tableDefinition(std::uint32_t code, wire::ReplyReader &in, std::vector<std::uint8_t> &out)
    {
        switch (code) {
        case 0x23: // an uploaded file gets a server name of its own
            if (++uploads == failUpload)
                refuse(out, 1173);
            else
                wire::PackString(out, u"up-" + std::u16string(1, static_cast<char16_t>(u'0' + uploads)) + u".tmp");
            return true;
        case 0x2B:
            in.word();
            in.word();
            deleted.push_back(in.string());
            return true;
        case 0x01: { // cataloguing: the table arrives through the updates
            in.word();
            std::u16string name = in.string();
            if (!lengthsPastReply) {
                announce(name);
                return true;
            }
            // An update whose description is cut short.
            tables.push_back(name);
            // Packed into a vector of its own so that halving cuts only the description and not
            // the head. The text padding counts from the start of the vector it writes to, which
            // still fits since `out` holds whole words here.
            std::vector<std::uint8_t> d;
            packDescription(d);
            // The table was listed only while the broken update was packed, so later descriptions
            // do not contain it.
            tables.pop_back();
            d.resize(d.size() / 2);
            put(out, 1);
            out.insert(out.end(), d.begin(), d.end());
            return true;
        }
        case 0x05:
        case 0x09: { // a made table: its id, the table through the updates
            // This code has one more word in front of the name than 0x05.
            if (code == 0x09)
                in.word();
            in.word();
            announce(in.string());
            // Without the id, the client meets the update list in the place where the id belongs.
            if (!lengthsPastReply)
                put(out, 9);
            return true;
        }
        case 0x50:
        case 0x51: { // the whole description, with the table's new columns
            in.word();
            std::u16string table = tableOfId(in.word());
            std::u16string list = in.string();
            std::vector<wire::WireColumn> &columns = columnsFor(table);
            // Walks the comma list: in "A integer,B char(5)" the first item ends at 9 and the next
            // starts at 10. The condition admits `at` equal to the size, so an empty list or a
            // trailing comma yields one empty item. Blanks after a comma are not trimmed, so the
            // list must be written without them.
            for (std::size_t at = 0; at <= list.size();) {
                std::size_t comma = list.find(u',', at);
                std::u16string item = list.substr(at, comma == std::u16string::npos ? std::u16string::npos : comma - at);
                if (code == 0x50)
                    columns.push_back(columnOf(item));
                else
                    std::erase_if(columns, [&](const wire::WireColumn &c) { return c.name == item; });
                if (comma == std::u16string::npos)
                    break;
                at = comma + 1;
            }
            std::vector<std::uint8_t> d;
            packDescription(d);
            if (lengthsPastReply)
                d.resize(d.size() / 2); // the counts of the rest now reach past the reply
            out.insert(out.end(), d.begin(), d.end());
            return true;
        }
        default:
            return false;
        }
    }

    bool updatesOnce = false;

    // The swap goes into the writer, so the description has the same byte order as the words from
    // put().
    void packDescription(std::vector<std::uint8_t> &out) const
    {
        DescriptionWriter(out, swap).database(description(), capabilities, capabilityWords);
    }

    // The bytes are turned round before packing, 0x11223344 becoming 0x44332211. Reply words must
    // go through here, as a direct PackWord would ignore `swap`.
    void put(std::vector<std::uint8_t> &out, std::uint32_t w) const
    {
        if (swap)
            w = (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
        wire::PackWord(out, w);
    }

    // Runs only for a zero `result`, with `in` standing just behind the signature.
    void data(std::uint32_t code, wire::ReplyReader &in, std::vector<std::uint8_t> &out)
    {
        if (tableDefinition(code, in, out))
            return;
        switch (code) {
        case 0x16: { // open: the database description
            if (lengthsPastReply) {
                std::vector<std::uint8_t> d;
                packDescription(d);
                // Cut the description short and claim a long name at its end.
                d.resize(d.size() / 2);
                out.insert(out.end(), d.begin(), d.end());
                // These four bytes are the long form of a text count: without the top bit they
                // give 0x00100000, a text of 1048575 units and its end.
                out.push_back(0x80);
                out.push_back(0x10);
                out.push_back(0);
                out.push_back(0);
                return;
            }
            packDescription(out);
            return;
        }
        case 0x08: { // the new table reaches the client through the updates
            in.word();
            std::u16string name = in.string();
            if (announceCreated) {
                tables.push_back(name);
                updatesOnce = true;
            }
            put(out, 9);
            return;
        }
        case 0x05:
        case 0x09:
            put(out, 9);
            return;
        case 0x14: // the counter of the new row
            put(out, 101);
            return;
        case 0x0A:
        case 0x21:
            put(out, 3);
            return;
        case 0x12:
            // The largest word a count can hold, in place of the normal 42.
            put(out, lengthsPastReply ? 0xFFFFFFFF : 42);
            return;
        case 0x1F: // uncatalog and export: the files to fetch
        case 0x0F: {
            const std::vector<std::u16string> &names = code == 0x1F ? uncatalogNames : exportNames;
            put(out, static_cast<std::uint32_t>(names.size()));
            for (const std::u16string &n : names)
                wire::PackString(out, n);
            return;
        }
        case 0x23:
            wire::PackString(out, u"up-1.tmp");
            return;
        case 0x24: {
            // Two words stand before the name; deliverFile() uses the name kept here.
            in.word();
            in.word();
            lastDownloadName = in.string();
            return;
        }
        case 0x57:
        case 0x58:
            put(out, 11);
            put(out, 0);
            return;
        case 0x2C: {
            // The order word of the server's texts sits before the result: rebuild.
            std::uint32_t res = static_cast<std::uint32_t>(result);
            // Drops the result to make room for the order word, which moves the result to byte 12.
            // A handler for this code therefore cannot report an error through `replyResult`,
            // since answer() would patch byte 8, now the order word.
            out.resize(8);
            put(out, swap ? 0 : wire::kSignatureBase);
            put(out, res);
            in.word();
            in.word();
            bool binary = in.word() == 1;
            put(out, longValueKind);
            if (longValueKind == 1) {
                wire::PackString(out, u"long-1.tmp");
            } else if (binary) {
                const char bytes[] = {1, 2, 3, 4, 5};
                // The claim of 5000 bytes is followed by the same five, and no update list comes
                // behind them that could be taken for more.
                put(out, lengthsPastReply ? 5000 : 5);
                out.insert(out.end(), bytes, bytes + 5);
            } else {
                put(out, 10);
                wire::PackString(out, u"héllo");
            }
            return;
        }
        default:
            selectData(code, in, out);
            return;
        }
    }

    // ---- Select and SQL requests ----
public:
    struct Row {
        std::uint32_t id;
        std::u16string label;
        std::uint32_t seq;
    };
    // Row numbers in `order` index this vector. A test that shortens it after a select was made
    // leaves numbers past the end, so set the rows first.
    std::vector<Row> rows{{1, u"one", 11}, {2, u"two", 12}, {3, u"three", 13}};
    std::uint32_t sqlKind = 1;           // the kind of select an SQL reply makes
    std::uint32_t groupKind = 2;         // and a grouping reply
    // Adds up over requests and counts only rows that unpacked successfully; a test comparing
    // exact numbers resets it or allows for earlier selects.
    std::uint32_t viewRowsSeen = 0;      // rows of a view that came with a select
    std::u16string lastStatement;
    std::vector<std::u16string> lastInsertColumns;

private:
    static constexpr std::uint32_t kDynamicSsid = 31, kMadeSsid = 32, kSqlSsid = 33;
    std::int32_t replyResult = 0;
    bool endsWithData = false; // no catalog updates after this reply's data
    // The order of the rows each server select holds, and its columns.
    std::map<std::uint32_t, std::vector<std::size_t>> order;
    // Filled together with `order` under the same select id, since fetching a row needs both.
    std::map<std::uint32_t, std::vector<std::u16string>> selectColumns;

    // An empty text or "*" stands for the three columns. Otherwise blanks are dropped and empty
    // items skipped, so "ID, LABEL" gives ID and LABEL; the comma added to the text flushes the
    // last name.
    static std::vector<std::u16string> columnList(const std::u16string &text)
    {
        if (text.empty() || text == u"*")
            return {u"ID", u"LABEL", u"SEQ"};
        std::vector<std::u16string> out;
        std::u16string cur;
        for (char16_t c : text + u",") {
            if (c == u',') {
                if (!cur.empty())
                    out.push_back(cur);
                cur.clear();
            } else if (c != u' ') {
                cur += c;
            }
        }
        return out;
    }

    // The values follow the order of `columns`, not that of Row. A name other than LABEL or ID is
    // sent as the `seq` value.
    void packRow(std::vector<std::uint8_t> &out, const Row &row, const std::vector<std::u16string> &columns) const
    {
        for (const std::u16string &c : columns) {
            if (c == u"LABEL")
                wire::PackString(out, row.label);
            else
                put(out, c == u"ID" ? row.id : row.seq);
        }
    }

    // The widths a row of described columns takes, laid out one after another.
    static std::vector<wire::RowColumn> layoutOf(const std::vector<wire::WireColumn> &columns, std::size_t &width)
    {
        std::vector<wire::RowColumn> out;
        width = 0;
        for (const wire::WireColumn &c : columns) {
            std::uint32_t type = c.words[0], w = c.words[1];
            // The last field is the column's offset, the sum of the widths before it, so `width`
            // may grow only after the column is made. It ends as the size of the whole row.
            wire::RowColumn column{type, w, type == 12 ? w : 0, width};
            out.push_back(column);
            width += wire::RowValueBytes(column);
        }
        return out;
    }

    // The view flag and the view (with its rows), the stamp and the table.
    void readSelectPrefix(wire::ReplyReader &in)
    {
        if (in.word() == 1) {
            in.word();
            wire::TableDescription view;
            wire::UnpackTableDescription(in, view);
            std::size_t width = 0;
            std::vector<wire::RowColumn> layout = layoutOf(view.columns, width);
            // Only a place to unpack into; the values are dropped and just the count is kept.
            std::vector<std::uint8_t> scratch(width + 8);
            for (std::uint32_t i = 0; view.rowsFollow && i < view.rowsInReply && in.ok(); ++i)
                if (wire::UnpackRowValues(in, layout.data(), layout.size(), scratch.data(), scratch.size()))
                    ++viewRowsSeen;
        }
        in.word();
        in.word();
    }

    // An expression block's body of integer or text comparisons.
    static void skipExpression(wire::ReplyReader &in)
    {
        // Nothing is evaluated, but each field must be consumed exactly, because the join and the
        // flags are read from where this stops. The operand depends on kind and form: a string
        // unless kind is 4 with a form other than 1, then a word and an eight-byte value for form
        // 3, else a single word.
        in.word();
        std::uint32_t terms = in.word();
        for (std::uint32_t i = 0; i < terms && in.ok(); ++i) {
            std::uint32_t kind = in.word();
            in.word();
            in.string();
            in.word();
            in.word();
            std::uint32_t form = in.word();
            if (kind != 4 || form == 1)
                in.string();
            else if (form == 3)
                in.word(), in.eight();
            else
                in.word();
            in.word();
        }
    }

    static void skipJoin(wire::ReplyReader &in)
    {
        in.word();
        std::uint32_t terms = in.word();
        for (std::uint32_t i = 0; i < terms && in.ok(); ++i) {
            in.word();
            in.string();
            in.word();
            in.string();
            std::uint32_t n = in.word();
            for (std::uint32_t k = 0; k < n; ++k)
                in.string();
        }
    }

    // Every row as one range, in the order of ids when given.
    void putRanges(std::vector<std::uint8_t> &out, const std::vector<std::size_t> &ids) const
    {
        // The range and the ids count from 1, while `order` counts from 0: for three rows the
        // range is 1 to 3, and the reversed order 2, 1, 0 is sent as ids 3, 2, 1. An empty `ids`
        // sends the range alone.
        wire::RangeSet set;
        set.ranges = {{1, static_cast<std::uint32_t>(rows.size())}};
        for (std::size_t i : ids)
            set.ids.push_back(static_cast<std::uint32_t>(i + 1));
        wire::PackRangeSet(out, set, swap);
    }

    std::vector<std::size_t> allRows() const
    {
        std::vector<std::size_t> ids;
        for (std::size_t i = 0; i < rows.size(); ++i)
            ids.push_back(i);
        return ids;
    }

    static wire::WireColumn column(const char16_t *name, std::uint32_t type, std::uint32_t width)
    {
        wire::WireColumn c;
        c.name = name;
        c.words[0] = type;
        c.words[1] = width;
        return c;
    }

    // The select of an SQL or grouping reply: its head and its results table.
    void putServerSelect(std::vector<std::uint8_t> &out, std::uint32_t kind, bool grouped)
    {
        wire::SelectHeader head;
        head.kind = kind;
        head.serverSelectId = kSqlSsid;
        wire::TableDescription d;
        d.name = u"RESULT";
        d.baseName = u"ITEMS";
        // The kind decides how the rows reach the client: 0 names a server table that comes with
        // the updates, 1 gives ranges, and the others put the rows themselves behind the
        // description.
        d.kind = kind == 1 ? 1 : 2;
        if (grouped) {
            d.columns = {column(u"LABEL", 1, 20), column(u"N", 9, 4)};
        } else {
            d.columns = {column(u"ID", 9, 4), column(u"LABEL", 1, 20)};
        }
        d.rowCount = static_cast<std::uint32_t>(rows.size());
        if (kind == 0) {
            head.serverTableId = 14;
            head.tableName = u"RESULT";
            order[kSqlSsid] = allRows();
            selectColumns[kSqlSsid] = {u"ID", u"LABEL", u"SEQ"};
            // Repeating the request must not list the table twice in the description.
            if (std::find(tables.begin(), tables.end(), u"RESULT") == tables.end())
                tables.push_back(u"RESULT");
            updatesOnce = true;
        } else if (kind == 1) {
            order[kSqlSsid] = allRows();
            selectColumns[kSqlSsid] = {u"ID", u"LABEL"};
            d.hasRanges = true;
            d.ranges.ranges = {{1, static_cast<std::uint32_t>(rows.size())}};
        } else {
            d.rowsFollow = true;
            d.rowsInReply = lengthsPastReply ? 0x40000000u : static_cast<std::uint32_t>(rows.size());
        }
        wire::PackSelectHeader(out, head, swap);
        wire::PackTableDescription(out, d, swap);
        // The rows must match `d.columns` in number and order: a grouped row is the label and a
        // count of 1. With `lengthsPastReply` the count of 0x40000000 stands and no rows follow.
        if (d.rowsFollow && !lengthsPastReply)
            for (const Row &row : rows) {
                if (grouped) {
                    wire::PackString(out, row.label);
                    put(out, 1);
                } else {
                    packRow(out, row, {u"ID", u"LABEL"});
                }
            }
    }

    void selectData(std::uint32_t code, wire::ReplyReader &in, std::vector<std::uint8_t> &out)
    {
        switch (code) {
        case 0x1B: {
            readSelectPrefix(in);
            std::vector<std::u16string> columns = columnList(in.string());
            skipExpression(in);
            skipJoin(in);
            std::uint32_t flags = in.word();
            // Bit 16 is tested before 8, so a request with both gets the dynamic select. Making a
            // select sets its order to that of `rows` again, which undoes an earlier sort.
            if (flags & 16) {
                put(out, kDynamicSsid);
                order[kDynamicSsid] = allRows();
                selectColumns[kDynamicSsid] = columns;
                putRanges(out, {});
            } else if (flags & 8) {
                put(out, kMadeSsid);
                order[kMadeSsid] = allRows();
                selectColumns[kMadeSsid] = {u"ID", u"LABEL", u"SEQ"};
                put(out, static_cast<std::uint32_t>(rows.size()));
                put(out, 12);
                wire::PackString(out, u"ITEMS1");
                putRanges(out, {});
                if (std::find(tables.begin(), tables.end(), u"ITEMS1") == tables.end())
                    tables.push_back(u"ITEMS1");
                updatesOnce = true;
            } else {
                // Without either flag the rows travel in the reply and the server holds no select,
                // so there is nothing to fetch or sort afterwards.
                put(out, lengthsPastReply ? 0x40000000u : static_cast<std::uint32_t>(rows.size()));
                for (std::size_t i = 0; !lengthsPastReply && i < rows.size(); ++i)
                    packRow(out, rows[i], columns);
            }
            return;
        }
        case 0x29: { // one row of a select the server holds
            in.word();
            std::uint32_t ssid = in.word();
            std::uint32_t n = in.word();
            auto it = order.find(ssid);
            // Row numbers count from 0, so with three rows 2 is the last and 3 answers 1099, as
            // does a select never made.
            if (it == order.end() || n >= it->second.size()) {
                replyResult = 1099;
                return;
            }
            if (lengthsPastReply) {
                // The label's text runs to the end of the reply.
                put(out, rows[it->second[n]].id);
                // The count byte 5 promises four units and the end, but only two follow. The
                // update list has to be left off, or its bytes would fill up the missing ones.
                const std::uint8_t cut[] = {5, 'a', 'b'};
                out.insert(out.end(), cut, cut + 3);
                endsWithData = true;
                return;
            }
            packRow(out, rows[it->second[n]], selectColumns[ssid]);
            return;
        }
        case 0x55: { // sorting reverses a select's rows
            in.word();
            std::uint32_t ssid = in.word();
            // An unknown id gets an empty order here, and fetching a row from it still answers
            // 1099. Sorting twice restores the first order.
            std::vector<std::size_t> &o = order[ssid];
            std::reverse(o.begin(), o.end());
            if (ssid != kMadeSsid)
                putRanges(out, o);
            return;
        }
        case 0x59:
            readSelectPrefix(in);
            putServerSelect(out, groupKind, true);
            return;
        case 0x56:
            in.word();
            in.word();
            lastStatement = in.string();
            wire::PackString(out, u"3 rows selected");
            put(out, 0);
            putServerSelect(out, sqlKind, false);
            return;
        case 0x5D: {
            in.word();
            in.word();
            in.word();
            std::uint32_t n = in.word();
            // Cleared first so that the names are those of the latest request alone.
            lastInsertColumns.clear();
            for (std::uint32_t i = 0; i < n && in.ok(); ++i)
                lastInsertColumns.push_back(in.string());
            lastStatement = in.string();
            put(out, 0);
            put(out, static_cast<std::uint32_t>(rows.size()));
            return;
        }
        default: // 0x0D, 0x10, 0x1A: nothing beyond the result
            return;
        }
    }
};

} // namespace karstx::testing
