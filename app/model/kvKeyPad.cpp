/*
 * Holds a keypad's name and its pages by position, where positions in between may be empty.
 * AddPage and RemovePage write the link row first and then change the list and the reference
 * counts. CreatePage makes a new page row, enters the page in the project's page list and hands it
 * to AddPage. On loading, f_Initialize sets the keypad's own fields and f_AddPage places pages
 * that the page list already knows.
 */
#include "app/model/kvKeyPad.h"

#include "app/model/CPageList.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvPage.h"
#include "app/store/MTblKeypad.h"
#include "app/store/MTblPage.h"

namespace orvo::model {

namespace {
constexpr qsizetype kNameChars = 20;
}

kvKeyPad::kvKeyPad() { m_Pages.SetEstimatedCount(4); }

bool kvKeyPad::HasCommands() const
{
    // A position without a page is skipped, and the search ends at the first page that has
    // commands.
    for (std::int32_t p = 1; p <= PageCount(); ++p)
        if (auto page = Page(p); page && page->HasCommands())
            return true;
    return false;
}

void kvKeyPad::AddPage(const std::shared_ptr<kvPage> &page, std::int32_t position)
{
    const QString source = QStringLiteral("kvKeyPad.AddPage");
    if (m_ID < 1)
        CError().RaiseError(520, source);
    if (!page)
        CError().RaiseError(515, source);
    if (page->ID() < 1)
        CError().RaiseError(520, source);
    if (!ValidPosition(position))
        CError().RaiseError(517, source);
    // The page now at this position is fetched before the list changes, since afterwards it could
    // no longer be found to give its reference back.
    std::shared_ptr<kvPage> old = Page(position);
    PageEntry e;
    e.KeypadID = m_ID;
    e.PageID = page->ID();
    e.Position = position;
    const std::int32_t status = MTblKeypad::f_AddPage(e);
    if (status != 0)
        CError().RaiseError(status, source);
    m_Pages.Add(page, position);
    // The new reference is added before the old one is taken away. When the same page is placed
    // again at its own position, its count goes from 1 to 2 and back to 1 and does not touch 0.
    page->f_UpdateRefCount(kRefAdd);
    if (old)
        old->f_UpdateRefCount(kRefSub);
}

std::shared_ptr<kvPage> kvKeyPad::CreatePage(std::int32_t position)
{
    return ReRaise("kvKeyPad.CreatePage", [&] {
        if (auto p = Page(position))
            return p;
        // The position is tested before a row is saved, so a refused position leaves no new page
        // row behind.
        if (!ValidPosition(position))
            CError().RaiseError(517, QStringLiteral("kvKeyPad.CreatePage"));
        CPageList &pages = Project().PageList();
        // Room for another 16-bit ID is tested before saving, because f_Initialize would refuse a
        // larger ID only after the row was written.
        CheckRoomForShortID(pages.PeekLastID(), "page", "kvKeyPad.CreatePage");
        PageData d;
        d.ID = MTblPage::f_SavePageData(d);
        // The empty pointer is spelled out with its type because the returns of the lambda must
        // all have the same one; a plain nullptr would not compile.
        if (d.ID <= 0)
            return std::shared_ptr<kvPage>();
        auto page = std::make_shared<kvPage>();
        page->f_Initialize(d);
        pages.Add(page);
        AddPage(page, position);
        return page;
    });
}

void kvKeyPad::RemovePage(std::int32_t position)
{
    std::shared_ptr<kvPage> page = Page(position);
    if (!page)
        return;
    PageEntry e;
    e.KeypadID = m_ID;
    e.PageID = page->ID();
    e.Position = position;
    if (MTblKeypad::f_RemovePage(e) != 1)
        CError().RaiseError(514, QStringLiteral("kvKeyPad.RemovePage"));
    page->f_UpdateRefCount(kRefSub);
    m_Pages.Add(nullptr, position);
}

void kvKeyPad::SetKeyPadName(const QString &name)
{
    if (m_ID < 1)
        CError().RaiseError(520, QStringLiteral("kvKeyPad.KeyPadName"));
    // The limit counts UTF-16 units, so a name of 25 units keeps its first 20. The member later
    // takes the same cut text, so memory and row agree.
    const QString cut = name.left(kNameChars);
    if (MTblKeypad::f_UpdateKeypadName(m_ID, orvo::com::BStr(cut.toStdU16String())) != 1)
        CError().RaiseError(513, QStringLiteral("kvKeyPad.SetName"));
    m_Name = cut;
}

void kvKeyPad::f_Initialize(const KeypadData &d)
{
    CheckShortID(d.ID, "Keypad");
    m_ID = static_cast<std::int16_t>(d.ID);
    m_Name = QString::fromStdU16String(d.Name.str());
    m_RefCount = d.RefCount;
}

void kvKeyPad::f_AddPage(const PageEntry &e)
{
    CheckReadPosition(e.Position, "Keypad page");
    m_Pages.Add(Project().PageList().ItemByID(e.PageID), e.Position);
}

void kvKeyPad::f_UpdateRefCount(std::int32_t action)
{
    if (action != kRefAdd && action != kRefSub)
        return;
    if (MTblKeypad::f_UpdateRefCount(action, m_ID) == 1)
        m_RefCount += action == kRefAdd ? 1 : -1;
}

KeypadData kvKeyPad::f_KeypadData() const
{
    KeypadData d;
    d.ID = m_ID;
    d.Name = orvo::com::BStr(m_Name.toStdU16String());
    d.PageCount = PageCount();
    for (std::int32_t p = 1; p <= PageCount(); ++p) {
        PageEntry e;
        auto page = Page(p);
        // An empty position is still listed, with page ID 0, so the entry at index p - 1 stands
        // for position p. The keypad's reference count is not put into the record.
        e.PageID = page ? page->ID() : 0;
        e.Position = p;
        d.Pages.push_back(e);
    }
    return d;
}

void kvKeyPad::Clear()
{
    FailureSteps run("OrvoTovrin.kvKeyPad", "OrvoTovrin.kvKeyPad.Clear");
    for (std::int32_t p = 1; p <= PageCount(); ++p)
        run.step([&] {
            // The references are given back while the list still holds the pages; it is emptied
            // only after this loop and the delete of the keypad's row.
            if (auto page = Page(p))
                page->f_UpdateRefCount(kRefSub);
        });
    MTblKeypad::f_DeleteKeypad(m_ID);
    m_Pages.Clear();
    m_Name.clear();
    run.Log();
}

} // namespace orvo::model
