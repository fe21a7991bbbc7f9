/*
 * Fills the brand and component name lists from the library's text files. Both readers fetch the
 * paths through names(), clean each line and append what remains. They run trapped, so a missing
 * library object or an unreadable file makes them return false instead of passing the error on.
 */
#include "app/rs232/CRS232NameLists.h"

#include "app/rs232/CRS232NamesAndUtils.h"
#include "app/rs232/CRSFileHandler.h"
#include "app/rs232/MRs232ObjHandles.h"
#include "app/rs232/Rs232Steps.h"

namespace orvo::rs232 {

namespace {
// Raises when the library object is absent, so call it only inside a trapped block, as both
// readers do.
const CRS232NamesAndUtils &names()
{
    const CRS232NamesAndUtils *n = MRs232ObjHandles::NameAndUtilsObj();
    if (!n)
        orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("The RS-232 library is not in place."));
    return *n;
}
} // namespace

CRS232BrandNameList::CRS232BrandNameList() { m_ReadBrands(); }

void CRS232BrandNameList::Clear()
{
    StepTrap run("OrvoTovrin.CRS232BrandNameList", "OrvoTovrin.CRS232BrandNameList.Clear");
    // Reading appends, so the old names must go first; if the file then cannot be read, the list
    // stays empty.
    run.step([&] { m_Names.clear(); });
    run.step([&] { m_ReadBrands(); });
}

bool CRS232BrandNameList::m_ReadBrands()
{
    return orvo::trapped("RS232Edit.CRs232Brandlist", "RS232Edit.CRs232Brandlist.m_ReadBrands", false, [&] {
        for (const QString &line : ReadRs232TextList(names().BrandsPath())) {
            const QString name = CRS232NamesAndUtils::CleanName(line);
            if (!name.isEmpty())
                m_Names << name;
        }
        return true;
    });
}

bool CRS232ComponentNameList::ReadComponents()
{
    return orvo::trapped("OrvoTovrin.CRS232ComponentNameList", "OrvoTovrin.CRS232ComponentNameList.ReadComponents",
                         false, [&] {
                             const QString identifier = names().ComponentIdentifier();
                             for (const QString &line : ReadRs232TextList(names().ComponentsPath())) {
                                 const QString clean = CRS232NamesAndUtils::CleanName(line);
                                 // "Component=Tuner" is cleaned to "COMPONENT=TUNER"; the
                                 // identifier is found at 0 and is 10 characters long, so mid(10)
                                 // keeps "TUNER". Lines without the identifier are passed over.
                                 const qsizetype at = clean.indexOf(identifier, 0, Qt::CaseInsensitive);
                                 if (at >= 0)
                                     m_Names << clean.mid(at + identifier.size());
                             }
                             return true;
                         });
}

} // namespace orvo::rs232
