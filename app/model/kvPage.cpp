/*
 * Holds the keys of a page by key position, with gaps allowed. AddGTL and RemoveGTL write the link
 * row first and only then change the list and the counts, while CreateGTL saves a new key row,
 * enters the key in the project's key list and places it through AddGTL. On loading, f_Initialize
 * sets ID and count and fAddGTL links keys from that list, so the keys must be loaded before.
 */
#include "app/model/kvPage.h"

#include "app/model/CGTLList.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvGTL.h"
#include "app/store/MTblGTL.h"
#include "app/store/MTblPage.h"

namespace orvo::model {

kvPage::kvPage() { m_Keys.SetEstimatedCount(16); }

bool kvPage::HasCommands() const
{
    for (std::int32_t p = 1; p <= GTLCount(); ++p)
        if (auto k = GTL(p); k && k->CommandCount() > 0)
            return true;
    return false;
}

void kvPage::AddGTL(const std::shared_ptr<kvGTL> &key, std::int16_t keyPosition)
{
    const QString source = QStringLiteral("kvPage.AddGTL");
    if (m_ID < 1)
        CError().RaiseError(520, source);
    if (!key)
        CError().RaiseError(516, source);
    if (key->ID() < 1)
        CError().RaiseError(520, source);
    if (!ValidPosition(keyPosition))
        CError().RaiseError(517, source);
    // The key being replaced is kept here, because the list forgets it as soon as the new one is
    // placed.
    std::shared_ptr<kvGTL> old = GTL(keyPosition);
    GTLEntry e;
    e.PageID = m_ID;
    e.GTLID = key->ID();
    e.KeyPosition = keyPosition;
    const std::int32_t status = MTblPage::f_AddGTL(e);
    if (status != 0)
        CError().RaiseError(status, source);
    m_Keys.Add(key, keyPosition);
    // Counting up comes first, so a key placed again where it already is goes from 1 to 2 and back
    // to 1 instead of passing through 0.
    key->f_UpdateRefCount(kRefAdd);
    if (old)
        old->f_UpdateRefCount(kRefSub);
}

std::shared_ptr<kvGTL> kvPage::CreateGTL(std::int32_t keyPosition)
{
    return ReRaise("kvPage.CreateGTL", [&] {
        if (auto k = GTL(keyPosition))
            return k;
        // The test is made on the full 32-bit value. AddGTL takes 16 bits, so 65537 would arrive
        // there as position 1 if it were not refused here.
        if (!ValidPosition(keyPosition))
            CError().RaiseError(517, QStringLiteral("kvPage.CreateGTL"));
        CGTLList &keys = Project().GTLList();
        // A key ID must fit in 16 bits, and this is tested before the row is saved rather than
        // when f_Initialize reads the new ID.
        CheckRoomForShortID(keys.PeekLastID(), "GTL key", "kvPage.CreateGTL");
        GTLData d;
        d.ID = MTblGTL::f_SaveGTLData(d);
        if (d.ID <= 0)
            return std::shared_ptr<kvGTL>();
        auto key = std::make_shared<kvGTL>();
        key->f_Initialize(d);
        keys.Add(key);
        AddGTL(key, static_cast<std::int16_t>(keyPosition));
        return key;
    });
}

void kvPage::RemoveGTL(std::int32_t keyPosition)
{
    std::shared_ptr<kvGTL> key = GTL(keyPosition);
    if (!key)
        return;
    GTLEntry e;
    e.PageID = m_ID;
    e.GTLID = key->ID();
    e.KeyPosition = keyPosition;
    // Unless exactly one link row was deleted, 514 is raised and the key keeps both its place and
    // its reference.
    if (MTblPage::f_RemoveGTL(e) != 1)
        CError().RaiseError(514, QStringLiteral("kvPage.RemoveGTL"));
    m_Keys.Add(nullptr, keyPosition);
    key->f_UpdateRefCount(kRefSub);
}

void kvPage::f_Initialize(const PageData &d)
{
    // The ID is stored in 32 bits but handed out by ID() in 16, so this check is what keeps that
    // cast from losing digits.
    CheckShortID(d.ID, "Page");
    CheckShortID(d.RefCount < 0 ? 0 : d.RefCount, "Page reference count");
    m_ID = d.ID;
    m_RefCount = static_cast<std::int16_t>(d.RefCount);
}

void kvPage::f_UpdateRefCount(std::int32_t action)
{
    if (action != kRefAdd && action != kRefSub)
        return;
    if (MTblPage::f_UpdateRefCount(action, m_ID) == 1)
        m_RefCount = static_cast<std::int16_t>(m_RefCount + (action == kRefAdd ? 1 : -1));
}

void kvPage::fAddGTL(const GTLEntry &e)
{
    CheckReadPosition(e.KeyPosition, "GTL key");
    m_Keys.Add(Project().GTLList().ItemByID(e.GTLID), e.KeyPosition);
}

void kvPage::Clear()
{
    FailureSteps run("OrvoTovrin.kvPage", "OrvoTovrin.kvPage.Clear");
    // The keys are still read from the list here, so it may be emptied only after their references
    // have been given back.
    for (std::int32_t p = 1; p <= GTLCount(); ++p)
        run.step([&] {
            if (auto k = GTL(p))
                k->f_UpdateRefCount(kRefSub);
        });
    MTblPage::f_DeletePage(m_ID);
    m_Keys.Clear();
    run.Log();
}

} // namespace orvo::model
