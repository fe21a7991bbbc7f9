/*
 * Stands in for an editor window in two ways: queries answer from public fields that a test may
 * change at any time, and actions append a line to the journal, prefixed with the window's name so
 * that several windows can share one list. Actions that carry a command record also keep a copy of
 * it for closer checks.
 */
#pragma once
// An editor window for the shell's tests: it answers from fields the test
// sets and writes every call it gets into a shared journal.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "app/model/KvCommand.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/IBaseUnit.h"

namespace shelltest {

using orvo::model::OrvoCommandData;
using orvo::shell::COrvoEnvironment;
using orvo::shell::EditorWindow;
using orvo::shell::IBaseUnit;

inline QString kindName(EditorWindow kind)
{
    switch (kind) {
    case EditorWindow::LunetBasic:
        return QStringLiteral("FLunetBasic");
    case EditorWindow::LunetAdvanced:
        return QStringLiteral("frmLunetBaseUnit");
    case EditorWindow::SarvelBasic:
        return QStringLiteral("FSarvelBasicBase");
    case EditorWindow::SarvelAdvanced:
        return QStringLiteral("FSarvelAdvBase");
    }
    // Reached only by a value outside the four kinds; the name is then empty.
    return {};
}

class FakeBaseUnit : public IBaseUnit {
public:
    // The journal is held by reference and must outlive the window.
    FakeBaseUnit(QString name, QStringList &journal) : name(std::move(name)), journal(journal) {}

    QString GetCmdName(orvo::model::KvCommand &command) override
    {
        // Joins name and type, so a command named "Play" of type 3 gives "Play #3".
        return command.Name() + QStringLiteral(" #") + QString::number(command.CommandType());
    }
    bool IsCmdAcceptable(std::int32_t type) const override
    {
        // Questions are kept apart from the journal, so a test of actions need not list them. The
        // vector is mutable because this method is const.
        acceptAsked.push_back(type);
        return acceptable;
    }
    std::int32_t CurrentUserScreen() const override { return screen; }
    void DragDropExternal(std::int32_t position, OrvoCommandData &data) override
    {
        // The journal line holds just the position; the record itself is copied here, so later
        // changes by the caller do not show.
        external.push_back({position, data});
        note(QStringLiteral("external %1").arg(position));
    }
    void DragDropInternal(std::int32_t from, std::int32_t to) override
    {
        note(QStringLiteral("internal %1 %2").arg(from).arg(to));
    }
    std::int32_t ConfigType() const override { return config; }
    std::int16_t TierFlag() const override { return tier; }
    void HandleGTLMenu(std::int32_t item) override { note(QStringLiteral("gtl %1").arg(item)); }
    void HandlePirroMenu(std::int32_t item) override { note(QStringLiteral("pirro %1").arg(item)); }
    void ShowBase(COrvoEnvironment &env) override
    {
        // Not owned, and HideBase leaves it set.
        owner = &env;
        note(QStringLiteral("show"));
    }
    void PlaceCommand(OrvoCommandData &data) override
    {
        placed.push_back(data);
        note(QStringLiteral("place %1").arg(data.Name));
    }
    void HideBase() override { note(QStringLiteral("hide")); }
    std::int32_t BaseUnitModel() const override { return model; }
    std::int32_t CurrentCommandCount() const override { return count; }

    // The plus signs bind before the shift, so the call adds one entry, such as "FLunetBasic gtl
    // 4".
    void note(const QString &what) { journal << name + QLatin1Char(' ') + what; }

    struct Drop {
        std::int32_t position;
        OrvoCommandData data;
    };

    QString name;
    QStringList &journal;
    COrvoEnvironment *owner = nullptr;
    std::int32_t screen = 1;
    std::int32_t config = 0;
    std::int16_t tier = 0;
    std::int32_t model = 96;
    std::int32_t count = 0;
    bool acceptable = true;
    mutable std::vector<std::int32_t> acceptAsked;
    std::vector<OrvoCommandData> placed;
    std::vector<Drop> external;
};

} // namespace shelltest
