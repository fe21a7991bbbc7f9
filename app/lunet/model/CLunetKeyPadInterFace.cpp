/*
 * Holds a chain of selected model objects in which each step looks inside the one before. The zone
 * must be set before the source and the source before the key; a step whose parent is absent
 * raises ObjectNotSet. Choosing a zone or source does not choose again what lies below it, so the
 * page or key has to be selected afterwards.
 */
#include "app/lunet/model/CLunetKeyPadInterFace.h"

#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"
#include "app/model/kvPirro.h"
#include "app/model/kvZone.h"

namespace orvo::lunet {

namespace {
#define CURSOR_PROC(name) "TovrinPelvanLunet.CLunetKeyPadInterFace." name

template <class T>
T &need(const std::shared_ptr<T> &object)
{
    // Turns a null link of the chain into a raised error instead of a null dereference.
    if (!object)
        orvo::raise(orvo::err::ObjectNotSet);
    return *object;
}
} // namespace

std::shared_ptr<model::kvKeyPad> CLunetKeyPadInterFace::ActiveKeypadObj() const
{
    return model::ReRaise(CURSOR_PROC("ActiveKeyPadObj"), [&] { return m_Keypad; });
}

std::shared_ptr<model::kvZone> CLunetKeyPadInterFace::ActiveZoneObj() const
{
    return model::ReRaise("OrvoTovrin.CLunetKeyPadInterFace.ActiveZoneObj", [&] { return m_Zone; });
}

std::int16_t CLunetKeyPadInterFace::ActiveZone() const
{
    return model::ReRaise(CURSOR_PROC("ActiveZone"),
                          [&] { return static_cast<std::int16_t>(need(m_Zone).ZoneNumber()); });
}

void CLunetKeyPadInterFace::SetActiveZone(std::int32_t zone)
{
    model::ReRaise(CURSOR_PROC("ActiveZone"), [&] {
        // The first binding creates the zone, a different number is looked up, and the same number
        // keeps the zone object while its keypad is still fetched anew.
        if (!m_Zone)
            m_Zone = model::Project().CreateZone(zone);
        else if (m_Zone->ZoneNumber() != zone)
            m_Zone = model::Project().ZoneObj(zone);
        // Without a zone no keypad of another zone may stay selected.
        m_Keypad = m_Zone ? m_Zone->CreateKeypad(1) : nullptr;
        if (!m_Zone)
            orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("Zone %1 could not be made").arg(zone));
    });
}

void CLunetKeyPadInterFace::SetActiveSource(std::int16_t source)
{
    model::ReRaise(CURSOR_PROC("ActiveSource"), [&] {
        model::kvKeyPad &keypad = need(m_Keypad);
        auto page = keypad.Page(source);
        m_Page = page ? page : keypad.CreatePage(source);
        // Set after the page lookup, so a raise on the way leaves the earlier number in place.
        m_ActiveSource = source;
    });
}

void CLunetKeyPadInterFace::SetActiveGTLKey(std::int16_t key)
{
    model::ReRaise(CURSOR_PROC("ActiveGTLKey"), [&] {
        model::kvPage &page = need(m_Page);
        auto gtl = page.GTL(key);
        m_GTL = gtl ? gtl : page.CreateGTL(key);
        m_ActiveGTLKey = key;
        if (m_GTL) {
            m_Tier1 = m_GTL->CreateTier1Macro();
            m_Tier2 = m_GTL->CreateTier2Macro();
        } else {
            // Without a key no macro of the previously selected key may remain.
            m_Tier1.reset();
            m_Tier2.reset();
        }
    });
}

void CLunetKeyPadInterFace::SetActivePirroKey(std::int16_t key)
{
    model::ReRaise(CURSOR_PROC("ActivePirroKey"), [&] {
        m_ActivePirroKey = key;
        // Pirro entries belong to the zone itself, so no source or page need be selected first.
        model::kvZone &zone = need(m_Zone);
        auto entry = zone.Pirro(key);
        m_Pirro = entry ? entry : zone.CreatePirro(key);
        m_PirroMacro = m_Pirro ? m_Pirro->CreateMacro() : nullptr;
    });
}

} // namespace orvo::lunet
