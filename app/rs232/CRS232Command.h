#pragma once
// The RS-232 command library's model: one named command with its bytes
// (CRS232Command) and the ordered, name-keyed commands of one component
// (CRS232CommandList).
#include "app/foundation/ByteArray.h"
#include "app/rs232/Rs232Records.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CByteArray;

namespace orvo::rs232 {

class CRS232Command;
using CRS232CommandPtr = std::shared_ptr<CRS232Command>;

class CRS232Command {
public:
    CRS232Command();
    ~CRS232Command();
    CRS232Command(const CRS232Command &) = delete;
    CRS232Command &operator=(const CRS232Command &) = delete;

    // Names are trimmed, upper-cased and cut to 20 characters on every set.
    QString ComponentName() const { return m_ComponentName; }
    void SetComponentName(const QString &name);
    QString BrandName() const { return m_BrandName; }
    void SetBrandName(const QString &name);
    // A deep copy: the names through the setters, then a copy of the bytes.
    CRS232CommandPtr Clone() const;
    QString CommandName() const { return m_CommandName; }
    void SetCommandName(const QString &name);
    // A copy of the bytes (byte 1 is element 0); empty when there are none.
    ByteArray RS232Data() const;
    // The first length bytes of data; a length below 1 or above the
    // array's size leaves the command without data.
    void AssignData(const ByteArray &data, std::int32_t length);
    // A new empty data buffer; the names stay.
    void Clear();
    std::int32_t CmdLen() const;

private:
    QString m_ComponentName;
    QString m_BrandName;
    QString m_CommandName;
    std::unique_ptr<CByteArray> m_Data;
};

class CRS232CommandList {
public:
    // Under the command's name at this moment; position p (1..Count) puts
    // it before the p-th command, anything else appends. A name already
    // listed (letter case ignored) leaves the list unchanged, silently.
    void Add(const CRS232CommandPtr &command, std::int32_t position);
    void Remove(const QString &name);
    CRS232CommandPtr Item(const QString &name) const;
    std::int32_t Count() const;
    void Clear();

    // The commands in list order.
    std::vector<CRS232CommandPtr>::const_iterator begin() const { return m_Items.begin(); }
    std::vector<CRS232CommandPtr>::const_iterator end() const { return m_Items.end(); }

private:
    static QString key(const QString &name) { return name.toCaseFolded(); }

    // The commands in list order, the key each was listed under, and the
    // keys indexed, so that reading a file of n records takes n steps.
    std::vector<CRS232CommandPtr> m_Items;
    std::vector<QString> m_Keys;
    QHash<QString, CRS232CommandPtr> m_Index;
};


} // namespace orvo::rs232
