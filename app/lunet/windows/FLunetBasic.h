#pragma once
// The basic four-zone editor window: the keypad tab, which programs the same
// key of zones 1 to 4 at once while it shows zone 1, the source power tab and
// the icon editor tab.
#include "app/lunet/windows/LunetEditorWindow.h"

namespace orvo::lunet {

class FLunetBasic : public LunetEditorWindow {
    Q_OBJECT
public:
    FLunetBasic();
    ~FLunetBasic() override;

    void BaseUnitXfer() override;
    std::int32_t ZoneCount() const override { return 4; }
    QString GetCmdName(model::KvCommand &command) override;
    bool IsCmdAcceptable(std::int32_t commandType) const override;
    void DragDropExternal(std::int32_t position, model::OrvoCommandData &data) override;
    void DragDropInternal(std::int32_t oldPosition, std::int32_t newPosition) override;
    std::int32_t ActiveZone() const override;
    void HandleGTLMenu(std::int32_t item) override;
    void HandlePirroMenu(std::int32_t) override {}

    // The keypad tab's edits, for zones 4, 3, 2 and 1 in turn.
    void m_AddCmd(const std::shared_ptr<model::KvCommand> &command, std::int16_t position);
    void m_DeleteCmd(std::int16_t position);
    void m_HandleGTLMnu(std::int32_t item);
    void btnPwrSource_Click(int sense) override;

protected:
    void formLoad() override;
    void tabClick(short previous, short now) override;
    void placeDBPalCmd(const std::shared_ptr<model::KvCommand> &command) override;
    void m_Menu_DeleteCmd(std::int32_t position) override;
    void m_ActivateKey() override;
    void deactivateKey() override;
    QString gtlQuestion(std::int32_t item) const override;
    void optPwrSenseType_Click(int sense, int index) override;
    void kvPirroGroupCode_GroupCodeChanged(std::uint8_t code) override;

private:
    void m_PrepareTabs();
    void m_DisplayKeyPadTab();
    void m_DisplayPwrMgtTab();
    void m_DisplayIconTab();
    void m_SelectSenseDisplay(std::int32_t sense);
    std::int16_t m_GetPwrSenseType(std::int32_t sense) const;
    void m_DisplayPwrSenseOptions(std::int32_t sense, std::int32_t position);
    void m_DisplayPirroGroupCode();
    // Shows the active key (or the active sense's power button with its
    // options) highlighted, or clears it.
    void highlight(bool on, const char *procedure);
    // Each zone 4 to 1 made active on the active source and key, in turn.
    template <typename F>
    void forEachZone(orvo::StepLog &run, bool withKey, F &&edit);
};

} // namespace orvo::lunet
