#pragma once
// What the transfer wizards need of the application shell, which sits above
// them: the open project (is one open, close it, open another) and the eight-
// zone table builder. The shell installs its own; until then the stand-ins
// work on the project database directly and build no tables.
#include <QString>

#include <functional>
#include <memory>

class CXferOrvoTableList;

class IWizardEnvironment {
public:
    virtual ~IWizardEnvironment() = default;
    virtual bool IsFileOpen() = 0;
    virtual void CloseCurrentProject() = 0;
    // False when the file could not be opened (the environment tells the user).
    virtual bool OpenProject(const QString &path) = 0;
    // The open project's memory counting, held off while a transfer window
    // is up.
    virtual void SetCalculateProjectSize(bool on) = 0;
};

// The eight-zone compile: one call builds the tables of the single (or
// primary) unit and of the secondary unit of an expanded system.
class ISarvelXferTables {
public:
    virtual ~ISarvelXferTables() = default;
    // False when the image must not be sent; LastError says why.
    virtual bool CreateXferTables() = 0;
    virtual QString LastError() const = 0;
    // The list of the primary (or only) unit, else of the secondary one;
    // nullptr when there is none.
    virtual std::shared_ptr<CXferOrvoTableList> XferTblList(bool primary) = 0;
};

namespace WizardEnvironment {
IWizardEnvironment &Env();
// nullptr restores the stand-in.
void SetEnvironment(IWizardEnvironment *env);

// A new eight-zone table builder; nullptr when none is installed.
std::unique_ptr<ISarvelXferTables> NewSarvelXferTables();
void SetSarvelXferTablesFactory(std::function<std::unique_ptr<ISarvelXferTables>()> make);
} // namespace WizardEnvironment
