// Replies of a server: any bytes read as one, in either byte order, must
// be read within their size, never past it, whatever counts they hold.
#include <cstdint>
#include <cstring>
#include <vector>

#include "karstx/core/remote/KarstWire.h"
#include "karstx/core/remote/KarstWireRows.h"
#include "karstx/core/remote/KarstWireSelect.h"

using namespace karstx::wire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // An exact copy, so that a read one byte past the reply is seen.
    std::vector<std::uint8_t> reply(data, data + size);
    ReplyReader r(reply.data(), reply.size());
    r.word(); // the protocol's word
    bool swap = false;
    DecodeReplySignature(r.word(), swap);
    r.setSwap(swap);
    std::uint32_t result = r.word();
    switch (result & 7) {
    case 0: {
        WireDatabase db;
        UnpackDatabase(r, db);
        break;
    }
    case 1: {
        RangeSet set;
        UnpackRangeSet(r, set);
        break;
    }
    case 2: {
        std::uint32_t count = 0;
        r.stringCounted(count);
        r.bytes(64);
        r.real();
        break;
    }
    case 3: {
        r.string(3);
        r.bytes();
        // Rows in row form: a column of every type into an exact buffer.
        std::vector<RowColumn> layout;
        std::size_t at = 0;
        for (std::uint32_t type = 1; type <= 24; ++type) {
            RowColumn c{type, type % 7 + 1, type % 5 + 1, at};
            layout.push_back(c);
            at += RowValueBytes(c);
        }
        std::vector<std::uint8_t> row(at);
        while (r.ok() && r.remaining() >= 4 && r.word() == 2)
            UnpackRowValues(r, layout.data(), layout.size(), row.data(), row.size());
        break;
    }
    default: {
        // A select a server built: its head, its table and the rows it holds,
        // read with a layout made from the described columns as the client
        // makes it (types and widths bounded first).
        SelectHeader head;
        TableDescription table;
        if (!UnpackSelectHeader(r, head) || !UnpackTableDescription(r, table))
            break;
        std::vector<RowColumn> layout;
        std::size_t width = 0;
        for (const WireColumn &c : table.columns) {
            std::uint32_t type = c.words[0], w = c.words[1];
            if (type < 1 || type > 23 || w > 32767)
                return 0;
            RowColumn column{type, w, type == 12 ? w : 0, width};
            layout.push_back(column);
            width += RowValueBytes(column);
        }
        std::vector<std::uint8_t> row(width + 8);
        for (std::uint32_t i = 0; table.rowsFollow && i < table.rowsInReply && r.ok(); ++i)
            UnpackRowValues(r, layout.data(), layout.size(), row.data(), row.size());
        break;
    }
    }
    // Catalog updates: descriptions while the next word is 1.
    while (r.ok() && r.remaining() >= 4 && r.word() == 1) {
        WireDatabase db;
        if (!UnpackDatabase(r, db))
            break;
    }
    if (r.position() > reply.size())
        __builtin_trap();
    return 0;
}
