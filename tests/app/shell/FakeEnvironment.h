/*
 * Keeps just enough state to act like an environment: a project is open exactly while unit is set.
 * Opening and creating first close what is open, then set the unit and file name and emit the open
 * signal followed by the user level. State changes come before the signals, so a slot that asks
 * back sees the new state. Tests read calls afterwards, or set the public fields directly to skip
 * the signals.
 */
#pragma once
// A stand-in environment for the main window's tests: it records the calls
// and raises the events a real environment raises.
#include <QString>
#include <QStringList>

#include "app/shell/IBaseUnit.h"
#include "app/shell/IShellEnvironment.h"

#include <ostream>

#include "PrintQString.h"

namespace orvo::shell::test {

// Counts transfers and keeps menu items; methods not overridden here keep the behaviour of
// IBaseUnit.
class FakeUnit : public IBaseUnit {
public:
    explicit FakeUnit(std::int32_t model) : model(model) {}
    std::int32_t BaseUnitModel() const override { return model; }
    std::int32_t GetMemoryCount() override { return memory; }
    void BaseUnitXfer() override { ++transfers; }
    void IconXfer() override { ++iconTransfers; }
    void HandleGTLMenu(std::int32_t item) override { gtl.push_back(item); }
    std::int32_t model;
    std::int32_t memory = 0;
    int transfers = 0;
    int iconTransfers = 0;
    std::vector<std::int32_t> gtl;
};

class FakeEnvironment : public IShellEnvironment {
public:
    void OpenProject(const QString &fileName) override
    {
        calls << QStringLiteral("OpenProject ") + fileName;
        closeOpen();
        // The match is on the exact name, case included. A refusal emits a close of its own, so
        // with a project open the signal comes twice: from closeOpen and from here.
        if (refuseOpen.contains(fileName)) {
            emit ProjectFileClose();
            return;
        }
        open(fileName, modelOf(fileName));
    }
    void CreateLunetProject(const QString &fileName) override
    {
        calls << QStringLiteral("CreateLunetProject ") + fileName;
        closeOpen();
        open(fileName, 48);
    }
    void CreateTesselProject(const QString &fileName) override
    {
        calls << QStringLiteral("CreateTesselProject ") + fileName;
        closeOpen();
        open(fileName, 96);
    }
    void ProjectCloseNotify() override
    {
        calls << QStringLiteral("ProjectCloseNotify");
        // The call is recorded even with nothing open, but no signal follows.
        if (!unit)
            return;
        unit.reset();
        dbName.clear();
        emit ProjectFileClose();
    }
    bool IsFileOpen() override { return static_cast<bool>(unit); }
    QString DBName() override { return dbName; }
    // Still owned by the environment; the pointer dies when the project closes or another opens.
    IBaseUnit *CurrentBaseUnit() override { return unit.get(); }
    std::int32_t CurrentUserSettings() override { return level; }
    bool UserSettingsChanged(std::int32_t newLevel) override
    {
        calls << QStringLiteral("UserSettingsChanged %1").arg(newLevel);
        // An unchanged level succeeds silently. With no project the new level is just stored, and
        // the next open announces it. With one open, 1 is refused and the level stays; any other
        // change ends at 0 and is announced. So from level 0, asking for 1 gives true before an
        // open and false after it.
        if (newLevel == level)
            return true;
        if (!unit) {
            level = newLevel;
            return true;
        }
        if (newLevel == 1)
            return false;
        level = 0;
        emit UserSettingsChangedEvent(0);
        return true;
    }
    bool ExpandedSystem() override { return expanded; }
    void HandleGTLMenu(std::int32_t item) override
    {
        // Goes on to the open unit and is dropped without one, whereas the Pirro items are kept in
        // the environment itself.
        if (unit)
            unit->HandleGTLMenu(item);
    }
    void HandlePirroMenu(std::int32_t item) override { pirro.push_back(item); }

    // Models by file name: "sarvel" in the name opens an eight-zone project.
    static std::int32_t modelOf(const QString &fileName)
    {
        return fileName.contains(QLatin1String("sarvel"), Qt::CaseInsensitive) ? 96 : 48;
    }

    QStringList calls;
    QStringList refuseOpen;
    std::unique_ptr<FakeUnit> unit;
    QString dbName;
    std::int32_t level = 0;
    bool expanded = false;
    std::vector<std::int32_t> pirro;

private:
    void closeOpen()
    {
        if (unit) {
            unit.reset();
            dbName.clear();
            emit ProjectFileClose();
        }
    }
    void open(const QString &fileName, std::int32_t model)
    {
        // Unit and name are in place before the first signal, since a slot may ask for either.
        unit = std::make_unique<FakeUnit>(model);
        dbName = fileName;
        emit ProjectFileOpen(model);
        emit UserSettingsChangedEvent(level);
    }
};

} // namespace orvo::shell::test
