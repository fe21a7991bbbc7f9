/*
 * Keeps one brand's component file in memory while one of its components is edited, then writes
 * the file back whole. ReadCommands fills m_Cmds, joining two adjacent toggle records into one
 * entry, and m_CmdIndex, which turns tree positions into entry indexes; adding, deleting and
 * sorting keep the two in step, and WriteSuperBCI splits the toggles again. The current brand and
 * component live outside the class in g_Brand and g_Component, which ReadCommands sets, so it has
 * to run before the other steps. Records past the read limit wait in m_Beyond and are written
 * last.
 */
#include "app/ir/palettes/CComponentCommands.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/modGeneral.h"
#include "app/foundation/modGeneralHelpers.h"
#include "app/foundation/modVarnet.h"
#include "app/ir/palettes/modVarnetLists.h"

#include <QFile>
#include <QSet>

#include <algorithm>

namespace modVarnet {

namespace {
const char *const kModule = "frmPaletteEd";

// Names and components are compared in this form, so a difference in case does not count.
QString key(const QString &text) { return RecordText(text).toUpper(); }

// Message 41 with the operation's name, logged under the editor's module.
void unexpected(const char *procedure, const orvo::TrappedError &e)
{
    modGeneral::ShowUserMessage(41, QString::fromLatin1(procedure) + QStringLiteral(" - ") + e.description,
                                QString::fromLatin1(kModule), QString::fromLatin1(procedure), e.description, e.number,
                                e.line);
}

// Copies only the identity of the record. Code, lengths and Kind keep their defaults (NoCode,
// length 0) until ReadCommands has checked the code.
BCICommand entryOf(const BCIRecord &r)
{
    BCICommand c;
    c.Component = r.Component;
    c.Name = r.Name;
    return c;
}

const QString kBlank = QString(kNameWidth, QLatin1Char(' '));

QString fullText()
{
    return QStringLiteral("The component file is full: it holds at most %1 records.").arg(kMaxRecords);
}
} // namespace

// The whole read runs inside the trap, and Clear comes first, so a failed read does not leave the
// commands of the previous brand behind.
bool CComponentCommands::ReadCommands(const QString &brand, const QString &component)
{
    return orvo::trappedWith(
        [&] {
            Clear();
            m_Refused = false;
            g_Brand = modGeneral::TrimUpper(brand);
            g_Component = modGeneral::TrimUpper(component);
            m_Path = ComponentFileName(brand);
            // The file is opened for writing below, which a read-only attribute would prevent.
            modGeneral::ClearFileAttr(m_Path, modGeneral::attr::ReadOnly);
            RequireRegularFile(m_Path);
            {
                // Opening with ReadWrite creates a missing file and does not truncate an existing
                // one. The inner block closes the file again before CountedBciRecords reads it by
                // its path.
                QFile f(m_Path);
                if (!f.open(QIODevice::ReadWrite))
                    orvo::raise(orvo::err::PathFileAccess, f.errorString() + QStringLiteral(": ") + m_Path);
            }
            // Records beyond a damaged count are kept like the others.
            std::vector<BCIRecord> records = CountedBciRecords(m_Path);
            // The surplus has to be copied to m_Beyond before resize drops it. With a limit of 750
            // and 760 records, n is 750 and the records at 750 to 759 are set aside.
            const auto n = static_cast<std::int32_t>(std::min<std::size_t>(records.size(), kMaxBciRecords));
            if (records.size() > static_cast<std::size_t>(kMaxBciRecords))
                m_Beyond.assign(records.begin() + kMaxBciRecords, records.end());
            records.resize(static_cast<std::size_t>(n));
            bool found = false;
            for (std::int32_t l = 0; l < n; ++l) {
                BCIRecord &r = records[static_cast<std::size_t>(l)];
                // A record without a name or component gets no entry, so it is gone from the file
                // after the next write.
                if (RecordText(r.Name).isEmpty() || RecordText(r.Component).isEmpty())
                    continue;
                const bool current = key(r.Component) == g_Component;
                // The length found by the checker replaces the stored one, and the tests below
                // work with the corrected value.
                const std::int16_t checked = VerifyPenhalloFormat(r.Code);
                if (checked != r.Length)
                    r.Length = checked;
                BCICommand c = entryOf(r);
                // A command whose length is not valid keeps its name and its place in the tree,
                // but as NoCode with empty code fields and length 0.
                if (!IsValidCodeLength(r.Length)) {
                    c.Code = CodeField({});
                    c.ToggleCode = CodeField({});
                } else if (IsToggleHalf(r.Code) && l + 1 < n && IsToggleHalf(records[std::size_t(l) + 1].Code) &&
                           key(r.Component) == key(records[std::size_t(l) + 1].Component) &&
                           key(r.Name) == key(records[std::size_t(l) + 1].Name)) {
                    // The first record of the pair gives Code and the second ToggleCode. The extra
                    // step of l keeps the partner from becoming an entry of its own: if records 5
                    // and 6 are a pair, the loop goes on at 7.
                    const BCIRecord &partner = records[std::size_t(l) + 1];
                    c.Code = r.Code;
                    c.Length = r.Length;
                    c.ToggleCode = partner.Code;
                    c.ToggleLength = partner.Length;
                    c.Kind = BCICommand::Toggle;
                    ++l;
                } else {
                    // A half without its partner stands alone.
                    c.Code = r.Code;
                    // The flag is set in the entry's code, which WriteSuperBCI stores as it
                    // stands, so it reaches the file with the next write.
                    c.Code[0] |= kSingleFlag;
                    c.Length = r.Length;
                    c.Kind = BCICommand::Single;
                }
                m_Cmds.push_back(c);
                if (current) {
                    // Straight after push_back the count equals the index, from 1, of the entry
                    // just added.
                    m_CmdIndex.push_back(CmdCount());
                    found = true;
                }
            }
            // False here means that the file was read but holds nothing usable for the component;
            // entries of other components are loaded all the same.
            return found;
        },
        [this](const orvo::TrappedError &e) {
            // A file of another layout is left alone: nothing is written to it.
            m_Refused = e.number == kNotARecordFile;
            unexpected("ReadCommands", e);
            return false;
        });
}

// Finds the line whose text after "=" is g_Component and takes the lines below it, up to the next
// line with "=". With "1=TV", "PLAY", "", "STOP", "2=VCR" and TV as the component, PLAY and STOP
// are taken. Without a matching line the second loop does not run.
void CComponentCommands::CommandSetupNew()
{
    const QStringList lines = ReadListLines(
        ListFilePath(g_Brand == QLatin1String(kOwnBrand) ? kOwnComponentList : kComponentList));
    qsizetype i = 0;
    for (; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
        if (eq >= 0 && modGeneral::TrimUpper(lines[i].mid(eq + 1)) == g_Component)
            break;
    }
    // The names the component holds and the records the file takes, kept
    // up to date as names are added: one pass over the list, not one over
    // the commands per name.
    const QString c = modGeneral::TrimUpper(g_Component).left(kNameWidth);
    QSet<QString> held;
    // Counts records as the file will hold them, not entries: three entries, one of them a toggle,
    // with five records in m_Beyond make 4 + 5 = 9.
    std::size_t records = m_Beyond.size();
    for (const BCICommand &e : m_Cmds) {
        records += e.Kind == BCICommand::Toggle ? 2 : 1;
        if (key(e.Component) == c)
            held.insert(key(e.Name));
    }
    int listed = 0, full = 0;
    for (++i; i < lines.size(); ++i) {
        const QString name = lines[i].trimmed();
        if (name.isEmpty())
            continue;
        if (name.contains(QLatin1Char('=')))
            break;
        // The second cut keeps the name within the field where capitals are longer than the text,
        // as with "ß", which Qt turns into "SS".
        const QString n = modGeneral::TrimUpper(name.left(kNameWidth)).left(kNameWidth);
        if (held.contains(n)) {
            ++listed;
            continue;
        }
        // Goes on instead of stopping, so that later names the component already holds are still
        // counted as listed and not as lacking room.
        if (records + 1 > static_cast<std::size_t>(kMaxRecords)) {
            ++full;
            continue;
        }
        // AddNewCommand would search all entries again and show a message for each name left out.
        append(n, c);
        held.insert(key(n));
        ++records;
    }
    // One message at most, however many names were left out.
    if (listed + full == 1) {
        if (listed)
            modGeneral::ShowUserMessage(20);
        else
            modGeneral::ShowUserMessage(42, fullText());
    } else if (listed + full > 1) {
        // A count is added only where it is above one: with one name listed and two without room,
        // the first line is the plain text of message 20 and the second ends with the number 2.
        QStringList text;
        if (listed)
            text << modGeneral::UserMessageText(20, {}) +
                        (listed > 1 ? QStringLiteral("  %1 names of the component list were already listed and were "
                                                     "left out.")
                                          .arg(listed)
                                    : QString());
        if (full)
            text << fullText() +
                        (full > 1 ? QStringLiteral("  %1 names of the component list were left out.").arg(full)
                                  : QString());
        modGeneral::ShowUserMessage(42, text.join(QStringLiteral("\r\n")));
    }
}

// Both checks come before append, so a refused name leaves the array and the positions unchanged.
bool CComponentCommands::AddNewCommand(const QString &name, const QString &component)
{
    const QString n = modGeneral::TrimUpper(name).left(kNameWidth);
    const QString c = modGeneral::TrimUpper(component).left(kNameWidth);
    for (const BCICommand &e : m_Cmds)
        if (key(e.Component) == c && key(e.Name) == n) {
            modGeneral::ShowUserMessage(20);
            return false;
        }
    // The file must still carry its count with the new record.
    std::size_t records = m_Beyond.size() + 1;
    for (const BCICommand &e : m_Cmds)
        records += e.Kind == BCICommand::Toggle ? 2 : 1;
    if (records > static_cast<std::size_t>(kMaxRecords)) {
        modGeneral::ShowUserMessage(42, fullText());
        return false;
    }
    append(n, c);
    return true;
}

// Makes no checks of its own: the caller has tested for duplicates and room. The component is
// compared with g_Component directly, not through key, so it must arrive trimmed and in capitals.
void CComponentCommands::append(const QString &name, const QString &component)
{
    BCICommand e;
    e.Name = name;
    e.Component = component;
    e.Code = CodeField({});
    e.ToggleCode = CodeField({});
    m_Cmds.push_back(e);
    // The first entry carries the number of entries. WriteSuperBCI does not use it and counts
    // records afresh, since a toggle takes two.
    m_Cmds.front().Count = static_cast<std::int16_t>(m_Cmds.size());
    if (component == g_Component)
        m_CmdIndex.push_back(CmdCount());
}

// Walks the array, not m_CmdIndex. The nodes still match the tree positions, because the indexes
// there stay in ascending order through adding, deleting and sorting.
std::vector<CommandNode> CComponentCommands::TreeNodes() const
{
    std::vector<CommandNode> nodes;
    orvo::trappedWith(
        [&] {
            for (const BCICommand &e : m_Cmds) {
                if (key(e.Component) != g_Component)
                    continue;
                switch (e.Kind) {
                case BCICommand::Single:
                    nodes.push_back({e.Name, QStringLiteral("Cmd")});
                    break;
                case BCICommand::Toggle:
                    nodes.push_back({e.Name, QStringLiteral("ToggleCmd")});
                    break;
                case BCICommand::NoCode:
                    nodes.push_back({e.Name, QString()});
                    break;
                default:
                    break;
                }
            }
        },
        [](const orvo::TrappedError &e) { unexpected("RefreshTreeFromArray", e); });
    return nodes;
}

// Since entries count from 1, the 0 for a bad position can be handed to Cmd, which then raises
// instead of reaching a wrong entry.
std::int32_t CComponentCommands::GetCmdIndex(std::int32_t position) const
{
    if (position < 1 || position > PositionCount())
        return 0;
    return m_CmdIndex[static_cast<std::size_t>(position - 1)];
}

BCICommand &CComponentCommands::Cmd(std::int32_t index)
{
    if (index < 1 || index > CmdCount())
        orvo::raise(orvo::err::SubscriptOutOfRange);
    return m_Cmds[static_cast<std::size_t>(index - 1)];
}

const BCICommand &CComponentCommands::Cmd(std::int32_t index) const
{
    return const_cast<CComponentCommands *>(this)->Cmd(index);
}

// The entry is blanked but stays in m_Cmds, so the indexes of the other positions remain right.
// With m_CmdIndex at 2, 5, 7, deleting position 2 blanks entry 5 and leaves 2, 7.
bool CComponentCommands::CmdDeleteBCI(std::int32_t position)
{
    return orvo::trappedWith(
        [&] {
            BCICommand &e = Cmd(GetCmdIndex(position));
            e.Name = e.Component = kBlank;
            e.Code = e.ToggleCode = CodeField({});
            e.Length = e.ToggleLength = 0;
            e.Kind = BCICommand::NoCode;
            m_CmdIndex.erase(m_CmdIndex.begin() + (position - 1));
            return true;
        },
        [](const orvo::TrappedError &e) {
            unexpected("CmdDeleteBCI", e);
            return false;
        });
}

// Works on copies and checks the range before changing a member, so a bad position leaves
// everything as it was. Entries without a name or component, such as deleted ones, are dropped
// here, and entry indexes obtained earlier no longer hold.
bool CComponentCommands::SortSuperBCI(std::int32_t from, std::int32_t to)
{
    return orvo::trappedWith(
        [&] {
            std::vector<BCICommand> own, rest;
            for (const BCICommand &e : m_Cmds) {
                if (key(e.Component) == g_Component)
                    own.push_back(e);
                else if (!RecordText(e.Name).isEmpty() && !RecordText(e.Component).isEmpty())
                    rest.push_back(e);
            }
            const auto c = static_cast<std::int32_t>(own.size());
            if (from < 1 || from > c || to < 1 || to > c)
                orvo::raise(orvo::err::SubscriptOutOfRange);
            const BCICommand moved = own[std::size_t(from - 1)];
            // Because the command is taken out first, to is its final position: moving 1 to 3 in
            // A, B, C, D gives B, C, D and then B, C, A, D.
            own.erase(own.begin() + (from - 1));
            own.insert(own.begin() + (to - 1), moved);
            // The component's commands now lead the array, so position and entry index are the
            // same number.
            m_CmdIndex.clear();
            for (std::int32_t p = 1; p <= c; ++p)
                m_CmdIndex.push_back(p);
            own.insert(own.end(), rest.begin(), rest.end());
            m_Cmds = std::move(own);
            return true;
        },
        [](const orvo::TrappedError &e) {
            unexpected("SortSuperBCI", e);
            return false;
        });
}

void CComponentCommands::WriteSuperBCI()
{
    if (m_Cmds.empty() || m_Refused)
        return;
    // A new BCICommand has its name and component filled with null characters; entries still in
    // that state are not written.
    const QString zeros(kNameWidth, QChar(0));
    std::vector<BCIRecord> records;
    for (const BCICommand &e : m_Cmds) {
        if (RecordText(e.Name).isEmpty() || RecordText(e.Component).isEmpty() || e.Name == zeros ||
            e.Component == zeros)
            continue;
        BCIRecord r;
        r.Component = e.Component;
        r.Name = e.Name;
        r.Length = e.Length;
        r.Code = e.Code;
        records.push_back(r);
        // The second half reuses r, so it has the same name and component and follows directly,
        // which ReadCommands needs to join the two again.
        if (e.Kind == BCICommand::Toggle) {
            r.Length = e.ToggleLength;
            r.Code = e.ToggleCode;
            records.push_back(r);
        }
    }
    records.insert(records.end(), m_Beyond.begin(), m_Beyond.end());
    const QString path = ComponentFileName(g_Brand);
    // Count is a 16-bit field, so the total has to be checked before the cast below.
    RequireCountable(records.size(), path);
    if (records.empty())
        records.emplace_back();
    else
        records.front().Count = static_cast<std::int16_t>(records.size());
    WriteBciFile(path, records);
}

// Leaves the path, the brand, the component and m_Refused alone. A WriteSuperBCI after it writes
// nothing, as the array is empty.
void CComponentCommands::Clear()
{
    m_Cmds.clear();
    m_CmdIndex.clear();
    m_Beyond.clear();
}

ByteArray CComponentCommands::CodeForTest(std::int32_t position)
{
    const std::int32_t index = GetCmdIndex(position);
    if (index == 0)
        return {};
    BCICommand &e = Cmd(index);
    if (e.Kind == BCICommand::NoCode)
        return {};
    // GetNextToggleState is asked only for toggle commands, so testing a single command does not
    // disturb the alternation.
    const bool second = e.Kind == BCICommand::Toggle && GetNextToggleState() == 2;
    ByteArray &code = second ? e.ToggleCode : e.Code;
    // References into the entry: a corrected length stays in the array and is written with it.
    // When the checker gives 0, the old length is kept and used for the test.
    std::int16_t &length = second ? e.ToggleLength : e.Length;
    const std::int16_t checked = VerifyPenhalloFormat(code);
    if (checked != length) {
        modGeneral::ShowUserMessage(42, QStringLiteral("This command may have an error. Retest, or re-record if necessary!"));
        if (checked != 0)
            length = checked;
    }
    return CodeOf(code, length);
}

} // namespace modVarnet
