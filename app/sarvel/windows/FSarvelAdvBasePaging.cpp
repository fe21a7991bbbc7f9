// The advanced eight-zone editor's Paging tab: the door bell and paging
// panel, filled once from the system settings; every change the user makes
// there is stored at once.
#include "app/sarvel/model/CSarvelSystemSettings.h"
#include "app/sarvel/windows/FSarvelAdvBasePanels.h"
#include "app/sarvel/controls/kvSarvelPaging.h"
#include "app/shell/COrvoEnvironment.h"

namespace orvo::sarvel {

using advbase::bareSteps;
using advbase::steps;

void FSarvelAdvBase::buildPagingTab(QWidget *frame)
{
    kvDoorBell = new kvSarvelPaging(frame);
    kvDoorBell->setObjectName(QStringLiteral("kvDoorBell"));
    // The panel's design size, 9780 by 7110 twips.
    kvDoorBell->setGeometry(10, 16, 652, 474);
    connect(kvDoorBell, qOverload<bool>(&kvSarvelPaging::PageEnabled), this,
            [this](bool on) { kvDoorBell_PageEnabled(on); });
    connect(kvDoorBell, &kvSarvelPaging::AudioSourceChanged, this,
            [this](std::int32_t source) { kvDoorBell_AudioSourceChanged(source); });
    connect(kvDoorBell, &kvSarvelPaging::CtrlSourceChanged, this,
            [this](std::int32_t input) { kvDoorBell_CtrlSourceChanged(input); });
    connect(kvDoorBell, &kvSarvelPaging::ZoneSettingsChanged, this,
            [this](std::int32_t zone, std::int32_t action) { kvDoorBell_ZoneSettingsChanged(zone, action); });
    connect(kvDoorBell, &kvSarvelPaging::SwitchTypeChanged, this,
            [this](std::int32_t type) { kvDoorBell_SwitchTypeChanged(type); });
    connect(kvDoorBell, &kvSarvelPaging::DurationChanged, this,
            [this](std::uint8_t seconds) { kvDoorBell_DurationChanged(seconds); });
    // The panel restores itself with the window, before the project's
    // settings exist: its defaults store nothing.
    kvDoorBell->ReadProperties();
}

void FSarvelAdvBase::m_DisplayDoorBellSettings()
{
    StepLog log = steps("m_DisplayDoorBellSettings");
    bool enabled = false;
    log.step([&] {
        enabled = present(m_SystemSettings)->PagingEnabled();
        kvDoorBell->SetPageEnabled(enabled);
    });
    if (!enabled)
        return;
    const std::int32_t zones = log.value<std::int32_t>(8, [&] { return present(m_Environment)->ExpandedSystem() ? 16 : 8; });
    const CSarvelSystemSettings &settings = *m_SystemSettings;
    log.step([&] { kvDoorBell->SetCurrentAudioSource(settings.PagingAudioSource()); });
    log.step([&] { kvDoorBell->SetCurrentCtrlInput(settings.PagingSenseSource()); });
    log.step([&] { kvDoorBell->SetSwitchType(settings.PageSwitchType()); });
    log.step([&] { kvDoorBell->SetDuration(settings.PagingDuration()); });
    // Only the zones in use: a secondary unit's zones keep their stored
    // actions while the system is not expanded.
    for (std::int32_t zone = 1; zone <= zones; ++zone)
        log.step([&] { kvDoorBell->SetZonePageAction(zone, settings.ZonePageSetup(zone)); });
}

// ---- The paging panel's events

void FSarvelAdvBase::kvDoorBell_PageEnabled(bool enabled)
{
    StepLog log = steps("kvDoorBell_PageEnabled");
    log.step([&] { present(m_SystemSettings)->SetPagingEnabled(enabled); });
}

void FSarvelAdvBase::kvDoorBell_AudioSourceChanged(std::int32_t source)
{
    StepLog log = steps("kvDoorBell_AudioSourceChanged");
    log.step([&] { present(m_SystemSettings)->SetPagingAudioSource(source); });
}

void FSarvelAdvBase::kvDoorBell_CtrlSourceChanged(std::int32_t input)
{
    StepLog log = steps("kvDoorBell_CtrlSourceChanged");
    log.step([&] { present(m_SystemSettings)->SetPagingSenseSource(input); });
}

void FSarvelAdvBase::kvDoorBell_ZoneSettingsChanged(std::int32_t zone, std::int32_t action)
{
    StepLog log = steps("kvDoorBell_ZoneSettingsChanged");
    log.step([&] { present(m_SystemSettings)->SetZonePageSetup(zone, action); });
}

void FSarvelAdvBase::kvDoorBell_SwitchTypeChanged(std::int32_t type)
{
    StepLog log = bareSteps("kvDoorBell_SwitchTypeChanged");
    log.step([&] { present(m_SystemSettings)->SetPageSwitchType(type); });
}

void FSarvelAdvBase::kvDoorBell_DurationChanged(std::uint8_t seconds)
{
    // The panel's first fill comes before the settings exist.
    if (m_SystemSettings)
        m_SystemSettings->SetPagingDuration(seconds);
}

} // namespace orvo::sarvel
