/*
 * Reads the project's icon pictures into a list keyed by icon ID and swaps single pictures later.
 * Faults in Add, Remove and Item are raised inside their own trap, so Item hands back an empty
 * pointer for a missing ID. A replacement goes to the project table first and reaches the list and
 * the source after that write succeeded.
 */
#include "app/model/CIconList.h"

#include "app/model/RowReader.h"
#include "app/model/kvSource.h"
#include "app/store/MTblBmp.h"
#include "app/store/MProjectFile.h"

namespace orvo::model {

namespace {
constexpr std::int32_t kTable = 10;
constexpr std::int32_t F41 = 41, F43 = 43; // icon ID, bitmap file bytes
} // namespace

CIconList *CIconList::ProjectIconList()
{
    IProjectData *project = MProjectFile::ProjectDataObj();
    // The pointer form of dynamic_cast gives null for a list of another type instead of throwing.
    return project ? dynamic_cast<CIconList *>(&project->IconList()) : nullptr;
}

std::int32_t CIconList::ReadData()
{
    Clear();
    return m_GetIconList();
}

std::int32_t CIconList::m_GetIconList()
{
    return trappedNumber("CIconList", "CIconList.m_GetIconList", [&] {
        RowReader sel;
        const std::int32_t count = sel.SelectSorted(kTable, {F41});
        for (std::int32_t row = 0; row < count; ++row) {
            const std::int32_t id = sel.Int(row, F41);
            // The row keeps its ID whether or not its bytes load, so a new
            // icon never takes it.
            m_Icons.UpdateLastID(id);
            auto bitmap = std::make_shared<CBitmap>();
            if (bitmap->GetBmpFromData(sel.Blob(row, F43)))
                Add(bitmap, id);
        }
    });
}

void CIconList::Add(const Ptr &bitmap, std::int32_t iconId)
{
    orvo::trapped("OrvoTovrin.CIconList", "OrvoTovrin.CIconList.Add", [&] {
        const bool added = bitmap && m_Icons.Add(bitmap, iconId);
        // Done before either raise below, so that a refused bitmap still has its ID counted.
        m_Icons.UpdateLastID(iconId);
        if (!bitmap)
            orvo::raise(orvo::err::ObjectNotSet);
        if (!added)
            raiseKeyInUse();
    });
}

void CIconList::Remove(std::int32_t iconId)
{
    orvo::trapped("OrvoTovrin.CIconList", "OrvoTovrin.CIconList.Remove", [&] {
        if (!m_Icons.Contains(iconId))
            orvo::raise(orvo::err::InvalidCall);
        m_Icons.Remove(iconId);
    });
}

bool CIconList::f_ReplaceIcon(kvSource &source, const Ptr &bitmap)
{
    const SourceRecord record = source.f_SourceData();
    ByteArray bytes = bitmap->FileData();
    // The bitmap must not be null here. Returning at this point leaves list and source as they
    // were, in step with the unchanged picture.
    if (MTblBmp::UpdatePicture(record.IconID, bytes) != 1)
        return false;
    // Add refuses a held ID, so the old picture has to go first; Remove raises on a missing one,
    // as with a row whose bytes did not load.
    if (m_Icons.Contains(record.IconID))
        Remove(record.IconID);
    Add(bitmap, record.IconID);
    source.f_Initialize(record, this);
    return true;
}

CIconList::Ptr CIconList::Item(std::int32_t iconId) const
{
    return orvo::trapped("OrvoTovrin.CIconList", "OrvoTovrin.CIconList.Item", Ptr(), [&] {
        Ptr p = m_Icons.ItemByID(iconId);
        if (!p)
            orvo::raise(orvo::err::InvalidCall);
        return p;
    });
}

} // namespace orvo::model
