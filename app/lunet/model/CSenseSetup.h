#pragma once
// The editors' view of a project's sense cells: for each page position
// (1 trigger on a video sense, 2 trigger on a current sense, 3 power
// management on a video sense, 4 power management on a current sense) and
// each sense, the GTL key of the sense zone (255) whose tier-1 and tier-2
// macros are the cell's two macros; the active cell; the stamping of the
// cell's sense routing into a command placed there; and the move of a
// sense's power macros between positions 3 and 4.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/lunet/model/CLunetKeyPadInterFace.h"
#include "app/shell/FourZoneObjects.h"

namespace orvo::model {
struct OrvoCommandData;
}

namespace orvo::lunet {

class CSenseSetup : public orvo::shell::ISenseSetup {
public:
    static constexpr std::int32_t kPositions = 4;

    ~CSenseSetup() override;

    void ModifyCmdData(model::OrvoCommandData &record, bool tier2) const;
    std::int32_t ActivePagePos() const { return m_ActivePagePos; }
    // True when any key of the sense zone's page at the position has commands.
    bool DoesPageHaveCommands(std::int32_t position);
    // Choosing power-management position 3 or 4 first moves the sense's
    // power macros there from the other one.
    void SetActivePagePos(std::int32_t position);
    std::int32_t ActiveSenseNumber() const { return m_ActiveSenseNumber; }
    void SetActiveSenseNumber(std::int32_t sense) { m_ActiveSenseNumber = sense; }
    bool DoesGTLHasCommands(std::int32_t position, std::int32_t sense) const;
    std::shared_ptr<model::kvMacro> PwrOffMacro() const;
    std::shared_ptr<model::kvMacro> PwrOnMacro() const;
    // 48 four senses, 96 eight; builds the grid (creating every missing
    // page, key and macro of the sense zone) and chooses the active cell.
    void Init(std::int32_t baseUnitModel) override;

    std::int32_t SenseCount() const { return m_SenseCount; }

private:
    std::shared_ptr<model::kvGTL> cell(std::int32_t position, std::int32_t sense) const;
    bool InitializeObjects();
    std::int32_t m_GetGTls();
    void m_DetermineDefaultValues();
    void m_MovePwrMacros(std::int32_t from, std::int32_t to, std::int32_t sense);

    std::unique_ptr<CLunetKeyPadInterFace> m_Cursor;
    // [position - 1][sense - first sense]
    std::vector<std::vector<std::shared_ptr<model::kvGTL>>> m_Grid;
    std::int32_t m_FirstSense = 1;
    std::int32_t m_SenseCount = 0;
    std::int32_t m_ActivePagePos = 0;
    std::int32_t m_ActiveSenseNumber = 0;
};

} // namespace orvo::lunet
