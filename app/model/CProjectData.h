#pragma once
// The project held in memory: its thirteen lists and, apart from them, the
// sense zone 255. The store holds the one instance (MProjectFile.
// ProjectDataObj); every project object finds the lists through it.
#include <cstdint>
#include <memory>

#include "app/model/CCmdHeaderList.h"
#include "app/model/CCmdInfoList.h"
#include "app/model/CCommandList.h"
#include "app/model/CGTLList.h"
#include "app/model/CIconList.h"
#include "app/model/CKeyPadList.h"
#include "app/model/CMacroList.h"
#include "app/model/CPageList.h"
#include "app/model/CPirroList.h"
#include "app/model/CRS232List.h"
#include "app/model/CSourceList.h"
#include "app/model/CSystemDataList.h"
#include "app/model/CZoneList.h"
#include "app/store/ProjectDataAccess.h"

namespace orvo::model {

class CProjectData : public IProjectData {
public:
    static constexpr std::int32_t kSenseZone = 255;

    CRS232List &RS232List() { return m_RS232s; }
    // The zone with that number, its T15 row written when missing; none when
    // the row could not be written.
    std::shared_ptr<kvZone> CreateZone(std::int32_t number);
    CSourceList &SourceList() { return m_Sources; }
    CSystemDataList &SystemDataList() { return m_SystemData; }
    CIconList &IconList() override { return m_Icons; }
    CPirroList &PirroList() override { return m_Pirros; }
    CZoneList &ZoneList() { return m_Zones; }
    // 255 gives the sense zone.
    std::shared_ptr<kvZone> ZoneObj(std::int32_t number) const;
    CKeyPadList &KeypadList() override { return m_Keypads; }
    CPageList &PageList() override { return m_Pages; }
    CGTLList &GTLList() override { return m_GTLs; }
    CMacroList &MacroList() override { return m_Macros; }
    CCommandList &CommandList() override { return m_Commands; }
    CCmdInfoList &CommandInfoList() override { return m_CommandInfos; }
    CCmdHeaderList &CmdHeaderList() override { return m_Headers; }
    // Takes the sense zone's keypads, pages, GTL keys and their macros out
    // of the lists (rows and counts untouched).
    void ClearSenseZone();
    // Reads every list in order; 0, or the result of the step that failed.
    std::int32_t ReadData() override;
    void Clear() override;

private:
    std::int32_t m_GetSenseZone();

    CCommandList m_Commands;
    CCmdInfoList m_CommandInfos;
    CCmdHeaderList m_Headers;
    CMacroList m_Macros;
    CGTLList m_GTLs;
    CPageList m_Pages;
    CKeyPadList m_Keypads;
    CZoneList m_Zones;
    CPirroList m_Pirros;
    CIconList m_Icons;
    CSourceList m_Sources;
    std::shared_ptr<kvZone> m_SenseZone;
    CSystemDataList m_SystemData;
    CRS232List m_RS232s;
};

} // namespace orvo::model
