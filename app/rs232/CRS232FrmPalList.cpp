/*
 * Hands out five numbered slots to palette windows and reuses them. A request first looks for a
 * window already showing that palette, then for an empty slot, and only then closes the window
 * whose turn it is. The slots are guarded pointers, so a window destroyed elsewhere leaves its
 * slot reading as empty. Slot numbers run from 1 to 5 outside and from 0 to 4 in the array.
 */
#include "app/rs232/CRS232FrmPalList.h"

#include "app/rs232/FRs232PalEntries.h"
#include "app/rs232/Rs232Steps.h"
#include "app/rs232/Rs232Windows.h"

namespace orvo::rs232 {

namespace {
constexpr const char *kModule = "OrvoTovrin.CRS232FrmPalList";
}

CRS232FrmPalList::~CRS232FrmPalList()
{
    // Clearing a QPointer only forgets the window; it deletes nothing.
    for (auto &slot : m_PalForms)
        slot.clear();
}

FRs232PalEntries *CRS232FrmPalList::Form(std::int32_t n) const
{
    return n >= 1 && n <= kSlots ? m_PalForms[static_cast<std::size_t>(n - 1)].data() : nullptr;
}

void CRS232FrmPalList::CloseAll()
{
    StepTrap run(kModule, "OrvoTovrin.CRS232FrmPalList.CloseAll");
    for (std::int32_t n = 1; n <= kSlots; ++n)
        run.step([&] {
            // Every window gets its own step, so one that fails to close does not keep the later
            // ones open.
            if (FRs232PalEntries *w = Form(n))
                w->close();
        });
}

bool CRS232FrmPalList::m_FindForm(const QString &palFileName)
{
    bool found = false;
    StepTrap run(kModule, "OrvoTovrin.CRS232FrmPalList.m_FindForm");
    for (std::int32_t n = 1; n <= kSlots && !found; ++n)
        run.step([&] {
            FRs232PalEntries *w = Form(n);
            if (w && QString::compare(w->PalFileName(), palFileName, Qt::CaseInsensitive) == 0) {
                found = true;
                w->show();
                w->raise();
                w->activateWindow();
                w->setFocus();
            }
        });
    return found;
}

std::int32_t CRS232FrmPalList::m_GetNextFrmNumber()
{
    StepTrap run("CRS232FrmPalList", "m_GetNextFrmNumber");
    // Runs 1, 2, 3, 4, 5 and then 1 again; the starting 0 also leads to 1.
    run.step([&] { m_NextFrmNumber = (m_NextFrmNumber == 0 || m_NextFrmNumber >= kSlots) ? 1 : m_NextFrmNumber + 1; });
    return m_NextFrmNumber;
}

std::int32_t CRS232FrmPalList::m_GetAvailableFrmNdx()
{
    std::int32_t n = 0;
    StepTrap run(kModule, "OrvoTovrin.CRS232FrmPalList.m_GetAvailableFrmNdx");
    run.step([&] {
        // The lowest empty slot wins. The turn counter moves on only when all five are taken, so
        // the replacement order carries over between calls.
        for (std::int32_t i = 1; i <= kSlots; ++i)
            if (!Form(i)) {
                n = i;
                return;
            }
        n = m_GetNextFrmNumber();
        if (FRs232PalEntries *old = Form(n))
            old->close();
        // close() may leave the window object alive, so the slot is emptied here in any case.
        m_PalForms[static_cast<std::size_t>(n - 1)].clear();
    });
    return n;
}

void CRS232FrmPalList::ShowForm(const QString &palFileName)
{
    StepTrap run(kModule, "OrvoTovrin.CRS232FrmPalList.ShowForm");
    run.step([&] {
        if (m_FindForm(palFileName))
            return;
        const std::int32_t n = m_GetAvailableFrmNdx();
        if (n < 1)
            orvo::raise(orvo::err::SubscriptOutOfRange);
        auto *w = new FRs232PalEntries(mainWindow());
        // The slot is filled and the window told its owner, number and palette before it is shown;
        // if showing fails, the slot is given back below.
        m_PalForms[static_cast<std::size_t>(n - 1)] = w;
        w->SetOwner(this);
        w->SetFormNumber(n);
        w->SetPalFileName(palFileName);
        if (!w->ShowForm()) {
            w->close();
            m_PalForms[static_cast<std::size_t>(n - 1)].clear();
        }
    });
}

void CRS232FrmPalList::Refresh()
{
    orvo::trapped(kModule, "OrvoTovrin.CRS232FrmPalList.Refresh", [&] { emit RefreshEntries(); });
}

void CRS232FrmPalList::f_FormClosedNotify(std::int32_t formNumber)
{
    orvo::trapped(kModule, "OrvoTovrin.CRS232FrmPalList.f_FormClosedNotify", [&] {
        // The check must come before the array access, since 0 or 6 would index outside the five
        // slots.
        if (formNumber < 1 || formNumber > kSlots)
            orvo::raise(orvo::err::SubscriptOutOfRange,
                        QStringLiteral("There is no palette window slot %1.").arg(formNumber));
        m_PalForms[static_cast<std::size_t>(formNumber - 1)].clear();
    });
}

} // namespace orvo::rs232
