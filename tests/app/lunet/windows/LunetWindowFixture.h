#pragma once
// A test of the four-zone editor windows: the built-in four-zone default
// project opened through the environment, which makes the program's own
// editor window for it (basic or advanced by the user level), with the main
// window's key menus, the transfer wizard and the unit of the macro test
// stood in for.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QApplication>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "tests/app/lunet/model/LunetFixture.h"
#include "app/foundation/ProgramSettings.h"
#include "app/lunet/model/CLunetSystemSettings.h"
#include "app/lunet/model/CSenseSetup.h"
#include "app/lunet/windows/FLunetBasic.h"
#include "app/lunet/windows/frmLunetBaseUnit.h"
#include "app/shell/CSarvelBaseMenus.h"
#include "app/shell/CTreeView.h"
#include "app/widgets/ctlTabs.h"
#include "app/widgets/kvBtnKey.h"
#include "app/widgets/kvPirroGroupCode.h"
#include "app/widgets/kvZoneLinking.h"

namespace lunettest {

using orvo::lunet::CLunetSystemSettings;
using orvo::lunet::CSenseSetup;
using orvo::lunet::FLunetBasic;
using orvo::lunet::frmLunetBaseUnit;
using orvo::lunet::LunetEditorWindow;

// The unit of a macro test: what it was sent, and whether it answers.
struct TestUnit {
    struct Packet {
        std::int32_t type;
        ByteArray data;
    };
    std::vector<Packet> packets;
    std::int32_t commandCount = -1;
    std::int32_t pings = 0;
    std::int32_t answerFor = 1000; // packets acknowledged before it stops answering
};

class TestLink : public orvo::lunet::IMacroTestLink {
public:
    explicit TestLink(TestUnit &unit) : m_Unit(unit) {}
    void SetCommandCount(std::int32_t count) override { m_Unit.commandCount = count; }
    bool TestIR(std::int32_t type, const ByteArray &data) override
    {
        m_Unit.packets.push_back({type, data});
        return static_cast<std::int32_t>(m_Unit.packets.size()) <= m_Unit.answerFor;
    }
    void Ping() override { ++m_Unit.pings; }

private:
    TestUnit &m_Unit;
};

class LunetWindowTest : public EnvironmentModelTest {
protected:
    void SetUp() override
    {
        EnvironmentModelTest::SetUp();
        if (HasFatalFailure())
            return;
        savedWarnings = ProgramSettings::Instance().Warnings;
        orvo::lunet::InstallLunetWindows();
        LunetEditorWindow::SetKeyMenuHost(&menus);
        LunetEditorWindow::SetTransferRunner([this](std::int32_t mode) { transfers.push_back(mode); });
        LunetEditorWindow::SetMacroTestLinkFactory([this] { return std::make_unique<TestLink>(unit); });
    }
    void TearDown() override
    {
        if (env && env->IsFileOpen())
            env->CloseCurrentProject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        orvo::lunet::RemoveLunetWindows();
        LunetEditorWindow::SetKeyMenuHost(nullptr);
        LunetEditorWindow::SetTransferRunner({});
        LunetEditorWindow::SetMacroTestLinkFactory({});
        ProgramSettings::Instance().Warnings = savedWarnings;
        EnvironmentModelTest::TearDown();
    }

    // Opens the default project at the user level (0 Advanced, 1 Basic).
    void open(std::int32_t userLevel)
    {
        ProgramSettings::Instance().UserLevel = userLevel;
        // A file read back by closeAndReload is still open.
        if (MDBase::IsFileOpen())
            MDBase::CloseDB();
        ASSERT_EQ(MDBase::OpenProject(file), 0);
        env->LunetPrjObj().SetUserSettings(userLevel);
        MDBase::CloseDB();
        env->OpenProject(file);
        ASSERT_TRUE(env->IsFileOpen());
        model = std::dynamic_pointer_cast<CLunetPrjInterface>(env->KeypadsObj());
        settings = std::dynamic_pointer_cast<CLunetSystemSettings>(env->SystemDataObj());
        sense = std::dynamic_pointer_cast<CSenseSetup>(env->SenseSetupObj());
        ASSERT_TRUE(model && settings && sense);
        window = dynamic_cast<LunetEditorWindow *>(env->CurrentBaseUnit());
        ASSERT_TRUE(window);
        ASSERT_TRUE(window->Loaded());
    }
    FLunetBasic *basic()
    {
        open(1);
        return dynamic_cast<FLunetBasic *>(window);
    }
    frmLunetBaseUnit *advanced()
    {
        open(0);
        return dynamic_cast<frmLunetBaseUnit *>(window);
    }

    // Closes the project through the environment and reads the file again.
    void closeAndReload()
    {
        env->CloseCurrentProject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(MDBase::OpenProject(file), 0);
        P().Clear();
        ASSERT_EQ(P().ReadData(), 0);
    }

    OrvoCommandData ampRecord(std::int32_t command, std::int32_t zone)
    {
        amp.SetCurrentCmd(command);
        amp.SetZone(static_cast<std::int16_t>(zone));
        return amp.OrvoAmpCommand();
    }

    // The texts of the macro tree's command nodes.
    QStringList treeTexts() const
    {
        QStringList out;
        auto *tree = window->TreeView();
        for (std::int32_t i = 2; i <= tree->NodeCount(); ++i)
            out << tree->Node(i)->text(0);
        return out;
    }
    static bool shown(const QWidget *w) { return !w->isHidden(); }
    template <typename T = QWidget>
    T *child(const char *name) const
    {
        T *w = window->findChild<T *>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    QStringList prompts() const
    {
        QStringList out;
        for (const auto &m : dialogs.messages)
            out << m.prompt;
        return out;
    }
    // The picture a keypad key shows now: 0 inactive, 1 tier 1, 2 tier 2.
    int picture(int key) const
    {
        kvBtnKey *k = window->btnKey[static_cast<std::size_t>(key)];
        const auto shownPicture = k->imgKey()->Picture();
        if (shownPicture == k->Tier1Picture())
            return 1;
        if (shownPicture == k->Tier2Picture())
            return 2;
        return shownPicture == k->InactivePicture() ? 0 : -1;
    }

    KeyMenus menus;
    TestUnit unit;
    std::vector<std::int32_t> transfers;
    bool savedWarnings = true;
    std::shared_ptr<CLunetPrjInterface> model;
    std::shared_ptr<CLunetSystemSettings> settings;
    std::shared_ptr<CSenseSetup> sense;
    LunetEditorWindow *window = nullptr;
};

} // namespace lunettest
