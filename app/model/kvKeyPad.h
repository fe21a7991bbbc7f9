#pragma once
// One wall keypad: a name and its pages by position, one page per source.
// One shared T3 row, counted by every zone position that holds it; its page
// links are T2 rows.
#include <QString>

#include <cstdint>
#include <memory>

#include "app/foundation/CArray.h"
#include "app/store/ProjectRecords.h"

namespace orvo::model {

class kvPage;

class kvKeyPad {
public:
    kvKeyPad();

    void Clear();
    std::int32_t RefCount() const { return m_RefCount; }
    std::int16_t PageCount() const { return static_cast<std::int16_t>(m_Pages.Count()); }
    std::shared_ptr<kvPage> Page(std::int32_t position) const { return m_Pages.Item(position); }
    std::int16_t ID() const { return m_ID; }
    std::shared_ptr<kvPage> CreatePage(std::int32_t position);
    // Raises 520, 515, 517 (a position outside 1..1024) or the engine's code,
    // and then changes nothing.
    void AddPage(const std::shared_ptr<kvPage> &page, std::int32_t position);
    // Raises 514 when the link row was not deleted.
    void RemovePage(std::int32_t position);
    QString KeyPadName() const { return m_Name; }
    void SetKeyPadName(const QString &name);

    // From a row; an ID outside 16 bits is raised (Overflow).
    void f_Initialize(const KeypadData &data);
    // Places the page of the entry's ID (none when the list lacks it); no
    // write, no counting. Raises for a position outside 1..1024.
    void f_AddPage(const PageEntry &entry);
    void f_UpdateRefCount(std::int32_t action);
    bool HasCommands() const;
    KeypadData f_KeypadData() const;

private:
    std::int16_t m_ID = 0;
    QString m_Name;
    CArray<kvPage> m_Pages;
    std::int32_t m_RefCount = 0;
};

} // namespace orvo::model
