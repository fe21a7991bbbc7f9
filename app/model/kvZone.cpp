#include "app/model/kvZone.h"

#include "app/model/CKeyPadList.h"
#include "app/model/CPirroList.h"
#include "app/model/CProjectData.h"
#include "app/model/MPirroCodes.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvPirro.h"
#include "app/store/MTblKeypad.h"
#include "app/store/MTblPirro.h"
#include "app/store/MTblZone.h"

namespace orvo::model {

namespace {
constexpr qsizetype kNameChars = 20;
constexpr std::int32_t kLinkFlag = 1;
} // namespace

kvZone::kvZone()
{
    m_Keypads.SetEstimatedCount(4);
    m_Pirros.SetEstimatedCount(60);
}

bool kvZone::HasKeypadCommands() const
{
    for (std::int32_t p = 1; p <= KeypadCount(); ++p)
        if (auto k = Keypad(p); k && k->HasCommands())
            return true;
    return false;
}

bool kvZone::HasPirroCommands() const
{
    for (std::int32_t p = 1; p <= PirroCount(); ++p)
        if (auto e = Pirro(p); e && e->HasCommands())
            return true;
    return false;
}

void kvZone::SetName(const QString &name)
{
    const QString cut = name.left(kNameChars);
    if (m_ZoneNumber <= 0)
        CError().RaiseError(520, QStringLiteral("kvZone.Name"));
    if (MTblZone::f_UpdateZoneName(m_ZoneNumber, orvo::com::BStr(cut.toStdU16String())) != 1)
        CError().RaiseError(513, QStringLiteral("kvZone.Name"));
    m_Name = cut;
}

std::int32_t kvZone::m_CheckForKeypadErrors(const kvKeyPad *keypad) const
{
    if (m_ZoneNumber <= 0)
        return 520;
    if (!keypad)
        return 530;
    if (keypad->ID() <= 0)
        return 520;
    return 0;
}

std::int32_t kvZone::m_CheckforPirroErrors(const kvPirro *entry) const
{
    if (m_ZoneNumber <= 0)
        return 520;
    if (!entry)
        return 525;
    if (entry->ID() <= 0)
        return 520;
    return 0;
}

void kvZone::AddKeypad(const std::shared_ptr<kvKeyPad> &keypad, std::int32_t position)
{
    const QString source = QStringLiteral("kvZone.AddKeypad");
    if (std::int32_t e = m_CheckForKeypadErrors(keypad.get()))
        CError().RaiseError(e, source);
    // A place the zone cannot hold is refused before the link is written.
    if (!ValidPosition(position))
        CError().RaiseError(517, source);
    std::shared_ptr<kvKeyPad> old = Keypad(position);
    KeypadEntry entry;
    entry.ZoneNumber = m_ZoneNumber;
    entry.KeypadID = keypad->ID();
    entry.Position = position;
    entry.Flag = kLinkFlag;
    const std::int32_t status = MTblZone::f_AddKeypad(entry);
    if (status != 0)
        CError().RaiseError(status, source);
    if (!m_Keypads.Add(keypad, position)) {
        // Put the slot's row back as it was, so that the file keeps what
        // the zone holds.
        if (old) {
            entry.KeypadID = old->ID();
            MTblZone::f_AddKeypad(entry);
        } else {
            MTblZone::f_RemoveKeypad(entry);
        }
        CError().RaiseError(517, source);
    }
    keypad->f_UpdateRefCount(kRefAdd);
    if (old)
        old->f_UpdateRefCount(kRefSub);
}

std::shared_ptr<kvKeyPad> kvZone::CreateKeypad(std::int32_t position)
{
    if (auto k = Keypad(position))
        return k;
    if (!ValidPosition(position))
        CError().RaiseError(517, QStringLiteral("kvZone.AddKeypad"));
    CKeyPadList &keypads = Project().KeypadList();
    CheckRoomForShortID(keypads.PeekLastID(), "keypad", "kvZone.CreateKeypad");
    KeypadData d;
    d.ID = MTblKeypad::f_SaveKeypadData(d);
    std::shared_ptr<kvKeyPad> keypad;
    if (d.ID > 0) {
        keypad = std::make_shared<kvKeyPad>();
        keypad->f_Initialize(d);
        keypads.Add(keypad);
    }
    AddKeypad(keypad, position);
    return keypad;
}

void kvZone::RemoveKeyPad(std::int32_t position)
{
    std::shared_ptr<kvKeyPad> keypad = Keypad(position);
    if (!keypad)
        return;
    KeypadEntry entry;
    entry.ZoneNumber = m_ZoneNumber;
    entry.KeypadID = keypad->ID();
    entry.Position = position;
    entry.Flag = kLinkFlag;
    const std::int32_t deleted = ReRaise("kvZone.RemoveKeyPad", [&] { return MTblZone::f_RemoveKeypad(entry); });
    // Once the slot's rows are gone the zone lets the keypad go, however
    // many rows a damaged file held there.
    if (deleted < 1)
        CError().RaiseError(514, QStringLiteral("kvZone.RemoveKeypad"));
    m_Keypads.Add(nullptr, position);
    ReRaise("kvZone.RemoveKeyPad", [&] { keypad->f_UpdateRefCount(kRefSub); });
}

void kvZone::AddPirro(const std::shared_ptr<kvPirro> &entry, std::int32_t keyIndex)
{
    const QString source = QStringLiteral("kvZone.AddPirro");
    if (std::int32_t e = m_CheckforPirroErrors(entry.get()))
        CError().RaiseError(e, source);
    if (!ValidPosition(keyIndex))
        CError().RaiseError(517, source);
    std::shared_ptr<kvPirro> old = Pirro(keyIndex);
    PirroEntry link;
    link.ZoneNumber = m_ZoneNumber;
    link.PirroID = entry->ID();
    link.Position = keyIndex;
    if (MTblZone::f_AddPirro(link) != 0)
        CError().RaiseError(513, source);
    if (!m_Pirros.Add(entry, keyIndex)) {
        if (old) {
            link.PirroID = old->ID();
            MTblZone::f_AddPirro(link);
        } else {
            MTblZone::f_RemovePirro(link);
        }
        CError().RaiseError(517, source);
    }
    entry->f_UpdateRefCount(kRefAdd);
    if (old)
        old->f_UpdateRefCount(kRefSub);
}

std::shared_ptr<kvPirro> kvZone::CreatePirro(std::int32_t keyIndex)
{
    std::int32_t failure = 0;
    QString text;
    auto step = [&](auto f) {
        try {
            f();
        } catch (const orvo::RuntimeError &e) {
            failure = e.number();
            text = e.description();
        }
    };
    if (auto e = Pirro(keyIndex))
        return e;
    step([&] {
        if (!ValidPosition(keyIndex))
            CError().RaiseError(517, QStringLiteral("kvZone.CreatePirro"));
        CPirroList &entries = Project().PirroList();
        CheckRoomForShortID(entries.PeekLastID(), "Pirro key entry", "kvZone.CreatePirro");
        PirroData d;
        d.KeyCode = MPirroCodes::PirroCode(keyIndex);
        d.ID = MTblPirro::f_SavePirroData(d);
        if (d.ID <= 0)
            return;
        auto entry = std::make_shared<kvPirro>();
        entry->f_Initialize(d);
        entries.Add(entry);
        AddPirro(entry, keyIndex);
    });
    if (failure)
        LogFailure("OrvoTovrin.kvZone", "OrvoTovrin.kvZone.CreatePirro", failure, text);
    return Pirro(keyIndex);
}

void kvZone::RemovePirro(std::int32_t keyIndex)
{
    std::shared_ptr<kvPirro> entry = Pirro(keyIndex);
    if (!entry)
        return;
    PirroEntry link;
    link.ZoneNumber = m_ZoneNumber;
    link.PirroID = entry->ID();
    link.Position = keyIndex;
    if (MTblZone::f_RemovePirro(link) < 1)
        CError().RaiseError(514, QStringLiteral("kvZone.RemovePirro"));
    entry->f_UpdateRefCount(kRefSub);
    m_Pirros.Add(nullptr, keyIndex);
}

void kvZone::Clear()
{
    std::int32_t failure = 0;
    QString text;
    auto step = [&](auto f) {
        try {
            f();
        } catch (const orvo::RuntimeError &e) {
            failure = e.number();
            text = e.description();
        }
    };
    for (std::int32_t p = 1; p <= PirroCount(); ++p)
        step([&] {
            if (auto e = Pirro(p))
                e->f_UpdateRefCount(kRefSub);
        });
    m_Pirros.Clear();
    for (std::int32_t p = 1; p <= KeypadCount(); ++p)
        step([&] {
            if (auto k = Keypad(p))
                k->f_UpdateRefCount(kRefSub);
        });
    m_Keypads.Clear();
    step([&] { MTblZone::f_DeleteZone(m_ZoneNumber); });
    m_Name.clear();
    m_ZoneNumber = 0;
    if (failure)
        LogFailure("kvZone", "kvZone.Clear", failure, text);
}

void kvZone::f_Initialize(const ZoneData &d)
{
    m_ZoneNumber = d.ZoneNumber;
    m_Name = QString::fromStdU16String(d.Name.str());
}

void kvZone::f_AddKeypad(const KeypadEntry &e)
{
    CheckReadPosition(e.Position, "Zone keypad");
    m_Keypads.Add(Project().KeypadList().ItemByID(e.KeypadID), e.Position);
}

void kvZone::f_AddPirro(const PirroEntry &e)
{
    CheckReadPosition(e.Position, "Zone Pirro key");
    m_Pirros.Add(Project().PirroList().ItemByID(e.PirroID), e.Position);
}

} // namespace orvo::model
