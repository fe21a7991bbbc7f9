#pragma once
// The tables of one transfer in download order, at most one of each type
// (keyed by the type in upper-case hexadecimal), and the configuration
// table held apart and sent after them.
#include "app/compiler/CXferOrvoTable.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CXferOrvoTableList {
public:
    using Table = std::shared_ptr<CXferOrvoTable>;

    // The summed lengths of the tables added (the configuration not counted).
    std::int32_t DataLen() const;
    Table XferConfigData() const;
    void SetXferConfigData(Table table);
    // A new, empty collection; drops the configuration table. Comes before
    // the first Add.
    void Clear();
    // Refused (and logged) for a type the list holds, or before Clear.
    void Add(const Table &table);
    // nullptr when the list holds no table of that type.
    Table Item(std::int32_t type) const;
    // The tables in the order they were added.
    std::vector<Table> NewEnum() const;

    static QString Key(std::int32_t type);

private:
    std::optional<std::vector<std::pair<QString, Table>>> m_tables;
    Table m_config;
    std::int32_t m_dataLen = 0;
};
