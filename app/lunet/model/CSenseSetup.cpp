/*
 * Keeps a grid of sense-zone keys, one row per page position and one column per sense, and works
 * on the cell named by the active position and active sense. Init must run first: it sizes the
 * grid, fills it through the keypad cursor and then picks a starting cell. After that, lookups go
 * through cell(), which raises for a bad or empty cell, and the public members trap that error.
 * The cursor is shared state: filling the grid and asking about a page both move it. Choosing
 * position 3 or 4 can rewrite project macros, because a sense's power macros are carried over from
 * the other position.
 */
#include "app/lunet/model/CSenseSetup.h"

#include "app/foundation/ErrorTrap.h"
#include "app/model/CProjectData.h"
#include "app/model/KvCommand.h"
#include "app/model/OrvoCommandData.h"
#include "app/model/kvCmdBlock.h"
#include "app/model/kvGTL.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"

namespace orvo::lunet {

namespace {
constexpr const char *kModule = "TovrinPelvanLunet.CSenseSetup";
#define SENSE_PROC(name) "TovrinPelvanLunet.CSenseSetup." name

constexpr std::int32_t kFourZoneModel = 48;
constexpr std::int32_t kEightZoneModel = 96;

// Sense routing kinds of the command-data record.
constexpr std::int32_t kTriggerOn = 1, kTriggerOff = 2, kPowerOn = 3, kPowerOff = 4;

bool validPosition(std::int32_t position) { return position >= 1 && position <= CSenseSetup::kPositions; }
} // namespace

// The trap keeps an error raised during teardown from leaving the destructor, which would end the
// program.
CSenseSetup::~CSenseSetup()
{
    orvo::trapped(kModule, SENSE_PROC("Class_Terminate"), [&] {
        m_Cursor.reset();
        m_Grid.clear();
    });
}

// Maps 1-based numbers to the 0-based grid, so position 3, sense 2 reads m_Grid[2][1]. Before Init
// the sense count is 0, so every request is out of range; a cell that was sized but never filled
// raises ObjectNotSet instead. Callers therefore never receive a null key.
std::shared_ptr<model::kvGTL> CSenseSetup::cell(std::int32_t position, std::int32_t sense) const
{
    if (!validPosition(position) || sense < m_FirstSense || sense > m_SenseCount ||
        m_Grid.size() != static_cast<std::size_t>(kPositions))
        orvo::raise(orvo::err::SubscriptOutOfRange,
                    QStringLiteral("No sense cell at position %1, sense %2").arg(position).arg(sense));
    const auto &row = m_Grid[static_cast<std::size_t>(position - 1)];
    const auto at = static_cast<std::size_t>(sense - m_FirstSense);
    if (at >= row.size() || !row[at])
        orvo::raise(orvo::err::ObjectNotSet);
    return row[at];
}

void CSenseSetup::Init(std::int32_t baseUnitModel)
{
    orvo::trapped("OrvoTovrin.CSenseSetup", "OrvoTovrin.CSenseSetup.Init", [&] {
        // An unknown model raises before any field changes, so a grid built earlier stays as it
        // was.
        if (baseUnitModel != kFourZoneModel && baseUnitModel != kEightZoneModel)
            orvo::raise(orvo::err::InvalidCall, QStringLiteral("No senses for base unit %1").arg(baseUnitModel));
        m_SenseCount = baseUnitModel == kEightZoneModel ? 8 : 4;
        m_FirstSense = 1;
        // Assigning replaces the whole grid with null cells, so a repeated Init keeps no keys from
        // the previous project. The sense count has to be set before this, as it gives the row
        // length.
        m_Grid.assign(kPositions, std::vector<std::shared_ptr<model::kvGTL>>(static_cast<std::size_t>(m_SenseCount)));
        InitializeObjects();
    });
}

bool CSenseSetup::InitializeObjects()
{
    return orvo::trapped(kModule, SENSE_PROC("InitializeObjects"), false, [&] {
        m_Cursor = std::make_unique<CLunetKeyPadInterFace>();
        // A nonzero code means the grid may be only partly filled, so no active cell is chosen
        // from it.
        if (m_GetGTls() != 0)
            return false;
        m_DetermineDefaultValues();
        return true;
    });
}

std::int32_t CSenseSetup::m_GetGTls()
{
    return orvo::trappedWith(
        [&] {
            // The cursor is narrowed from zone to source to key, and ActiveGTLObj answers for
            // whatever is active at that moment, so the key must be set before each read. Here the
            // cursor's source number is the page position.
            m_Cursor->SetActiveZone(model::CProjectData::kSenseZone);
            for (std::int16_t p = 1; p <= kPositions; ++p) {
                m_Cursor->SetActiveSource(p);
                for (std::int32_t s = m_FirstSense; s <= m_SenseCount; ++s) {
                    m_Cursor->SetActiveGTLKey(static_cast<std::int16_t>(s));
                    m_Grid[static_cast<std::size_t>(p - 1)][static_cast<std::size_t>(s - m_FirstSense)] =
                        m_Cursor->ActiveGTLObj();
                }
            }
            return std::int32_t{0};
        },
        [](const orvo::TrappedError &e) {
            orvo::detail::logTrapped(kModule, SENSE_PROC("m_GetGTls"), e);
            // An error numbered 0 would look like success to InitializeObjects, so it is turned
            // into InternalError.
            return e.number != 0 ? e.number : orvo::err::InternalError;
        });
}

// Picks the first sense whose two trigger cells are not both in use. If sense 1 has commands at
// positions 1 and 2 while sense 2 has them only at 1, the result is sense 2, position 4; with
// nothing at position 1 it would be position 3. When every sense has both, it falls back to sense
// 1, position 1. The fields are written directly, so no power macros move here.
void CSenseSetup::m_DetermineDefaultValues()
{
    for (std::int32_t s = m_FirstSense; s <= m_SenseCount; ++s) {
        const bool trigger1 = DoesGTLHasCommands(1, s);
        if (DoesGTLHasCommands(2, s) && trigger1)
            continue;
        m_ActiveSenseNumber = s;
        m_ActivePagePos = trigger1 ? 4 : 3;
        return;
    }
    m_ActiveSenseNumber = 1;
    m_ActivePagePos = 1;
}

bool CSenseSetup::DoesGTLHasCommands(std::int32_t position, std::int32_t sense) const
{
    return orvo::trapped(kModule, SENSE_PROC("DoesGTLHasCommands"), false,
                         [&] { return cell(position, sense)->CommandCount() > 0; });
}

bool CSenseSetup::DoesPageHaveCommands(std::int32_t position)
{
    return orvo::trapped(kModule, SENSE_PROC("DoesPageHaveCommands"), false, [&] {
        // The sense zone has four pages; another position would make a page.
        if (!validPosition(position))
            orvo::raise(orvo::err::SubscriptOutOfRange);
        if (!m_Cursor)
            orvo::raise(orvo::err::ObjectNotSet);
        // The cursor's source is borrowed for the query and put back afterwards. A value below 1
        // is not restored, since there was no valid position to return to.
        const std::int16_t was = m_Cursor->ActiveSource();
        m_Cursor->SetActiveSource(static_cast<std::int16_t>(position));
        const auto page = m_Cursor->ActivePageObj();
        const bool has = page && page->HasCommands();
        if (was >= 1)
            m_Cursor->SetActiveSource(was);
        return has;
    });
}

void CSenseSetup::SetActivePagePos(std::int32_t position)
{
    orvo::trapped(kModule, SENSE_PROC("ActivePagePos"), [&] {
        const std::int32_t s = m_ActiveSenseNumber;
        // The move happens only when the opposite power cell holds commands, and it comes before
        // the position changes. Choosing 1 or 2 moves nothing.
        if (position == 3 && DoesGTLHasCommands(4, s))
            m_MovePwrMacros(4, 3, s);
        else if (position == 4 && DoesGTLHasCommands(3, s))
            m_MovePwrMacros(3, 4, s);
        m_ActivePagePos = position;
    });
}

void CSenseSetup::m_MovePwrMacros(std::int32_t from, std::int32_t to, std::int32_t sense)
{
    orvo::trapped("CSenseSetup", "CSenseSetup.m_MovePwrMacros", [&] {
        const auto source = cell(from, sense);
        const auto target = cell(to, sense);
        // Each macro is fetched and then detached from the source key; the shared pointer keeps it
        // alive while its commands are copied. Both tiers are detached before either is copied.
        const auto on = source->CreateTier1Macro();
        source->SetTier1Macro(nullptr);
        const auto off = source->CreateTier2Macro();
        source->SetTier2Macro(nullptr);

        model::RoutingData routing;
        routing.OutputSource = sense;
        routing.SenseNumber = sense;
        // Position 4 is the current-sense side. Moving sense 2 from 4 to 3 thus stamps source 2,
        // sense 2 and current sense 0, with kind 3 for tier 1 and 4 for tier 2.
        routing.CurrentSense = to == 4 ? 1 : 0;
        auto move = [&](const std::shared_ptr<model::kvMacro> &detached, const std::shared_ptr<model::kvMacro> &into,
                        std::int32_t kind) {
            if (!detached || !into)
                orvo::raise(orvo::err::ObjectNotSet);
            const std::int16_t n = detached->CommandCount();
            for (std::int16_t i = 1; i <= n; ++i) {
                auto clone = detached->Command(i)->Clone();
                // A fresh copy for each command keeps one command's kind and zone from reaching
                // the next. The zone comes from the clone's own header, or is 0 without one.
                model::RoutingData r = routing;
                r.RoutingKind = kind;
                const auto header = clone->CmdHeaderObj();
                r.OutputZone = header ? header->DestZone() : 0;
                clone->LunetModifyRouting(r);
                into->AddCommand(clone, 0);
            }
            // Removal waits until all clones are made, because removing inside the copy loop would
            // shift the indexes. Taking item 1 n times empties the macro, as the rest move down
            // each time.
            for (std::int16_t i = 1; i <= n; ++i)
                detached->RemoveCommand(1);
        };
        move(on, target->CreateTier1Macro(), kPowerOn);
        move(off, target->CreateTier2Macro(), kPowerOff);
    });
}

void CSenseSetup::ModifyCmdData(model::OrvoCommandData &record, bool tier2) const
{
    orvo::trapped("OrvoTovrin.CSenseSetup", "OrvoTovrin.CSenseSetup.ModifyCmdData", [&] {
        model::RoutingData &r = record.Routing;
        // These two fields are set even when the active position is invalid; the sense flag and
        // routing kind then keep their old values. At position 4 with tier 2 the record gets
        // current sense 1 and kind 4; at position 1 with tier 1, current sense 0 and kind 1.
        r.OutputSource = m_ActiveSenseNumber;
        r.SenseNumber = m_ActiveSenseNumber;
        const std::int32_t p = m_ActivePagePos;
        if (!validPosition(p))
            return;
        // Even positions are the current senses; 3 and 4 power management.
        r.CurrentSense = p % 2 == 0 ? 1 : 0;
        if (p >= 3)
            r.RoutingKind = tier2 ? kPowerOff : kPowerOn;
        else
            r.RoutingKind = tier2 ? kTriggerOff : kTriggerOn;
    });
}

// Returns the active cell's tier-1 macro whatever the position, so at positions 1 and 2 this is
// the trigger's macro. The result is null if the cell can't be reached.
std::shared_ptr<model::kvMacro> CSenseSetup::PwrOnMacro() const
{
    return orvo::trapped(kModule, SENSE_PROC("PwrOnMacro"), std::shared_ptr<model::kvMacro>(),
                         [&] { return cell(m_ActivePagePos, m_ActiveSenseNumber)->CreateTier1Macro(); });
}

std::shared_ptr<model::kvMacro> CSenseSetup::PwrOffMacro() const
{
    return orvo::trapped(kModule, SENSE_PROC("PwrOffMacro"), std::shared_ptr<model::kvMacro>(),
                         [&] { return cell(m_ActivePagePos, m_ActiveSenseNumber)->CreateTier2Macro(); });
}

} // namespace orvo::lunet
