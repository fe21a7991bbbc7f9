#pragma once
// The brand names and the component names of the device library, read from
// "brands.lst" and "cmpnnt.lst" in the Varnet folder, in file order.
#include <QStringList>

namespace orvo::rs232 {

class CRS232BrandNameList {
public:
    // Reads the brand list at once.
    CRS232BrandNameList();
    int Count() const { return static_cast<int>(m_Names.size()); }
    // Empties the names and reads the file again.
    void Clear();
    const QStringList &Names() const { return m_Names; }

private:
    bool m_ReadBrands();
    QStringList m_Names;
};

class CRS232ComponentNameList {
public:
    const QStringList &Names() const { return m_Names; }
    // Appends the component names of the list file; true when the whole
    // file was read.
    bool ReadComponents();

private:
    QStringList m_Names;
};

} // namespace orvo::rs232
