/*
 * Collects the tables of one transfer in a vector of key and pointer pairs, with the configuration
 * table beside it. Clear creates the vector, Add checks the key and appends, and Item and NewEnum
 * read it back; before the first Clear they find nothing. The tables are shared, not copied.
 */
#include "app/compiler/CXferOrvoTableList.h"

#include "app/foundation/ErrorTrap.h"

namespace {
constexpr const char *kModule = "OrvoTovrin.CXferOrvoTableList";
constexpr std::int32_t kDuplicateKey = 457;
} // namespace

// 177 becomes B1 and 10 becomes A, without padding.
QString CXferOrvoTableList::Key(std::int32_t type) { return QString::number(type, 16).toUpper(); }

std::int32_t CXferOrvoTableList::DataLen() const
{
    return orvo::trapped("CXferOrvoTableList", "DataLen", 0, [&] { return m_dataLen; });
}

CXferOrvoTableList::Table CXferOrvoTableList::XferConfigData() const
{
    return orvo::trapped("CXferOrvoTableList", "XferConfigData", Table(), [&] { return m_config; });
}

void CXferOrvoTableList::SetXferConfigData(Table table)
{
    orvo::trapped("CXferOrvoTableList", "XferConfigData", [&] { m_config = std::move(table); });
}

void CXferOrvoTableList::Clear()
{
    orvo::trapped(kModule, "OrvoTovrin.CXferOrvoTableList.Clear", [&] {
        m_tables.emplace();
        m_config.reset();
        m_dataLen = 0;
    });
}

void CXferOrvoTableList::Add(const Table &table)
{
    orvo::trapped(kModule, "OrvoTovrin.CXferOrvoTableList.Add", [&] {
        if (!m_tables || !table)
            orvo::raise(orvo::err::ObjectNotSet);
        const QString key = Key(table->XferTblType);
        for (const auto &entry : *m_tables)
            if (entry.first == key)
                orvo::raise(kDuplicateKey, QStringLiteral("This key is already associated with an element of this collection"));
        // Read before the append, so that a failure here leaves the list and its total untouched;
        // the total does not follow a table whose data is replaced later.
        const std::int32_t len = table->XferTblLen();
        m_tables->emplace_back(key, table);
        m_dataLen += len;
    });
}

CXferOrvoTableList::Table CXferOrvoTableList::Item(std::int32_t type) const
{
    // Unlike Add, a lookup before Clear is no error.
    if (!m_tables)
        return {};
    const QString key = Key(type);
    for (const auto &entry : *m_tables)
        if (entry.first == key)
            return entry.second;
    return {};
}

std::vector<CXferOrvoTableList::Table> CXferOrvoTableList::NewEnum() const
{
    return orvo::trapped(kModule, "OrvoTovrin.CXferOrvoTableList.NewEnum", std::vector<Table>(), [&] {
        // Changing the returned vector leaves the list as it is.
        std::vector<Table> out;
        if (m_tables)
            for (const auto &entry : *m_tables)
                out.push_back(entry.second);
        return out;
    });
}
