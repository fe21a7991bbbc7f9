#pragma once
// The database description as a server writes it into an open reply or a
// catalog update, laid out word by word from the reply format alone and
// without the client's own writers, so that a client reading it one place
// off cannot agree with itself.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "karstx/core/remote/KarstWire.h"

namespace karstx::testing {

// The capability table as a server keeps it: entries 1 to 32 by their
// number (entry 0 unused).
using CapabilityTable = std::array<std::int32_t, 33>;

class DescriptionWriter {
public:
    DescriptionWriter(std::vector<std::uint8_t> &out, bool swap) : m_Out(out), m_Swap(swap) {}

    void word(std::uint32_t w)
    {
        if (m_Swap)
            w = (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
        for (int i = 0; i < 4; ++i) // the server's own order: little-endian unless swapped
            m_Out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    }

    // Count (UTF-16 units + 1: one byte below 128, else four bytes, most
    // significant first, top bit set), the units in UTF-8, a zero byte and
    // zero padding to a multiple of 4.
    void text(const std::u16string &s)
    {
        const std::uint32_t count = static_cast<std::uint32_t>(s.size()) + 1;
        if (count < 128) {
            m_Out.push_back(static_cast<std::uint8_t>(count));
        } else {
            m_Out.push_back(static_cast<std::uint8_t>(0x80 | (count >> 24)));
            m_Out.push_back(static_cast<std::uint8_t>(count >> 16));
            m_Out.push_back(static_cast<std::uint8_t>(count >> 8));
            m_Out.push_back(static_cast<std::uint8_t>(count));
        }
        for (char16_t u : s) {
            if (u < 0x80) {
                m_Out.push_back(static_cast<std::uint8_t>(u));
            } else if (u < 0x800) {
                m_Out.push_back(static_cast<std::uint8_t>(0xC0 | (u >> 6)));
                m_Out.push_back(static_cast<std::uint8_t>(0x80 | (u & 0x3F)));
            } else {
                m_Out.push_back(static_cast<std::uint8_t>(0xE0 | (u >> 12)));
                m_Out.push_back(static_cast<std::uint8_t>(0x80 | ((u >> 6) & 0x3F)));
                m_Out.push_back(static_cast<std::uint8_t>(0x80 | (u & 0x3F)));
            }
        }
        m_Out.push_back(0);
        while (m_Out.size() % 4)
            m_Out.push_back(0);
    }

    // The whole description: texts, database words, tables, indexes,
    // session and security words, then the capability table as a count
    // and the entries 1, 2, 3 ... up to `capabilityWords` of them (entries
    // past 32 are sent as 32 + their number).
    void database(const wire::WireDatabase &d, const CapabilityTable &capabilities, std::uint32_t capabilityWords = 32)
    {
        for (const std::u16string *s : {&d.version, &d.name, &d.description, &d.driverClass, &d.folder,
                                        &d.tableExt, &d.indexExt, &d.vardataExt})
            text(*s);
        for (std::uint32_t w : {d.singleWildcard, d.multiWildcard, d.flags, d.retryCount, d.retrySleep, d.stamp})
            word(w);
        word(static_cast<std::uint32_t>(d.tables.size()));
        for (const wire::WireTable &t : d.tables) {
            text(t.name);
            word(t.flags);
            for (std::uint32_t w : t.layout)
                word(w);
            word(static_cast<std::uint32_t>(t.columns.size()));
            for (const wire::WireColumn &c : t.columns) {
                text(c.name);
                text(c.secondName);
                for (std::uint32_t w : c.words)
                    word(w);
                text(c.defaultValue);
            }
            text(t.vardataBase);
            word(static_cast<std::uint32_t>(t.indexNames.size()));
            for (const std::u16string &n : t.indexNames)
                text(n);
            word(t.serverTableId);
        }
        word(d.openMode);
        word(static_cast<std::uint32_t>(d.indexes.size()));
        for (const wire::WireIndex &x : d.indexes) {
            text(x.name);
            text(x.keyExpression);
            text(x.tableName);
            for (std::uint32_t w : {x.keyLength, x.flags, x.unused, x.keyKind})
                word(w);
            word(static_cast<std::uint32_t>(x.parts.size()));
            for (const std::u16string &n : x.parts)
                text(n);
        }
        word(d.session);
        word(d.security);
        word(capabilityWords);
        for (std::uint32_t entry = 1; entry <= capabilityWords; ++entry)
            word(entry <= 32 ? static_cast<std::uint32_t>(capabilities[entry]) : 32 + entry);
    }

private:
    std::vector<std::uint8_t> &m_Out;
    bool m_Swap;
};

} // namespace karstx::testing
