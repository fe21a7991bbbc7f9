#pragma once
// One component of the RS-232 library: a device of one brand with its
// commands, kept in a component file or a palette file.
#include "app/rs232/CRS232Command.h"

#include <QObject>
#include <QString>

#include <memory>

namespace orvo::rs232 {

class CRs232Component;
using CRs232ComponentPtr = std::shared_ptr<CRs232Component>;

class CRs232Component : public QObject {
    Q_OBJECT
public:
    CRs232Component() = default;

    QString FileName() const { return m_FileName; }
    void SetFileName(const QString &path) { m_FileName = path; }
    // A deep copy with new command objects, the file name included.
    CRs232ComponentPtr Clone() const;
    // Kept exactly as set (components do not normalise their names).
    QString BrandName() const { return m_BrandName; }
    QString ComponentName() const { return m_ComponentName; }
    void SetBrandName(const QString &name) { m_BrandName = name; }
    void SetComponentName(const QString &name) { m_ComponentName = name; }
    void AddRS232Cmd(const CRS232CommandPtr &command, std::int32_t position);
    void RemoveRS232Cmd(const QString &name);
    CRS232CommandPtr Item(const QString &name) const;
    bool CommandExists(const QString &name) const;
    std::int32_t Count() const;
    // Empties the commands and raises Cleared.
    void Clear();

    auto begin() const { return m_Commands.begin(); }
    auto end() const { return m_Commands.end(); }

signals:
    void Cleared();

private:
    QString m_FileName;
    QString m_BrandName;
    QString m_ComponentName;
    CRS232CommandList m_Commands;
};

} // namespace orvo::rs232
