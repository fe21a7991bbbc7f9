// The eight-zone flow end to end against the simulated unit: the project
// zipped and stored, a hand-made table list and its configuration record
// sent, and the unit's CRCs compared with the PC's.
#include "LinkFixture.h"

#include "app/compiler/CXferOrvoTableList.h"
#include "app/link/CDownloadMacro.h"
#include "app/link/CLunetCRCVerify.h"
#include "app/link/CPrjRecovery.h"

#include <QDir>
#include <QFile>

namespace {

class OpenFile : public IProjectZipHost {
public:
    QString OpenProjectPath() override { return path; }
    void CloseProject() override {}
    void OpenProject(const QString &) override {}
    void ProjectLost() override {}
    QString path;
};

class WholeTransfer : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        QDir().mkpath(homeDir());
        project.path = homeDir() + "/Demo.pjd";
        QFile f(project.path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 3000; ++i)
            f.write(QByteArray::number(i * 31 % 977));
        CProjectZip::SetProjectHost(&project);
        list.Clear();
        std::uint8_t seed = 1;
        for (std::uint8_t type : {77, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76}) {
            auto t = std::make_shared<CXferOrvoTable>();
            t->XferTblType = type;
            t->SetXferTblData(pattern(type == 72 ? 700 : 30u + type, seed++));
            list.Add(t);
        }
        auto cfg = std::make_shared<CXferOrvoTable>();
        cfg->XferTblType = 177;
        cfg->SetXferTblData(pattern(150, 99));
        list.SetXferConfigData(cfg);
    }
    void TearDown() override
    {
        CProjectZip::SetProjectHost(nullptr);
        LinkTest::TearDown();
    }
    OpenFile project;
    CXferOrvoTableList list;
};

TEST_F(WholeTransfer, StoreSendVerify)
{
    std::vector<std::int32_t> errors;
    CPrjRecovery store(&comm);
    QObject::connect(&store, &CPrjRecovery::Error, [&](std::int32_t c) { errors.push_back(c); });
    ASSERT_TRUE(store.ZipProject());
    ASSERT_TRUE(store.DownLoadPrjRecovery());

    CDownloadMacro send(&comm);
    QObject::connect(&send, &CDownloadMacro::Error, [&](std::int32_t c) { errors.push_back(c); });
    int chunks = 0;
    QObject::connect(&send, &CDownloadMacro::ChunkSent, [&] { ++chunks; });
    ASSERT_TRUE(send.StartSarvelDownload(&list));

    // What the unit holds is what the PC sent.
    int expectedChunks = 0;
    Bytes engine, commands;
    for (const auto &t : list.NewEnum()) {
        EXPECT_EQ(unit->Tables().at(static_cast<std::uint8_t>(t->XferTblType)), t->XferTblData());
        expectedChunks += (t->XferTblLen() + 127) / 128;
        const Bytes b = t->XferTblData();
        (t->XferTblType == 72 ? commands : engine).insert((t->XferTblType == 72 ? commands : engine).end(), b.begin(), b.end());
    }
    EXPECT_EQ(unit->Config(), list.XferConfigData()->XferTblData());
    EXPECT_EQ(chunks, expectedChunks + 2);
    EXPECT_EQ(unit->ProjectBlock(1), store.ZippedData(1));
    EXPECT_EQ(unit->ProjectBlock(2), store.ZippedData(2));

    // And the unit's CRCs agree with the PC's.
    CLunetCRCVerify verify(&comm);
    verify.SetMacroEngine(engine);
    verify.SetCommands(commands);
    verify.SetProjectDataBlock1(store.ZippedData(1));
    verify.SetProjectDataBlock2(store.ZippedData(2));
    std::vector<bool> finished;
    QObject::connect(&verify, &CLunetCRCVerify::Finished, [&](bool ok) { finished.push_back(ok); });
    QObject::connect(&verify, &CLunetCRCVerify::Error, [&](std::int32_t c) { errors.push_back(c); });
    verify.VerifyData();
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(comm.PortOpen());
}

// Noise on the line at any point either costs the transfer (one Error, port
// closed) or is got over, and then the unit holds exactly what was sent.
TEST_F(WholeTransfer, LineNoiseNeverPassesForSuccess)
{
    int failures = 0;
    for (int at : {1, 3, 5, 6, 7, 9, 12, 20, 40, 41, 42, 60, 100}) {
        SCOPED_TRACE(at);
        SimUnit::Faults f;
        f.noiseBeforeReply = at;
        f.noise = {0x06, 0x42};
        unit->SetFaults(f);
        std::vector<std::int32_t> errors;
        CDownloadMacro send(&comm);
        // Noise can leave the link waiting for an answer it took for
        // another; a transfer that then fails passes as well.
        useWait(Wait::UnitFallsSilent, &send.LinkObj());
        QObject::connect(&send, &CDownloadMacro::Error, [&](std::int32_t c) { errors.push_back(c); });
        const bool ok = send.StartSarvelDownload(&list);
        unit->WaitIdle(3000);
        EXPECT_FALSE(comm.PortOpen());
        if (!ok) {
            ++failures;
            EXPECT_EQ(errors.size(), 1u);
            continue;
        }
        EXPECT_TRUE(errors.empty());
        for (const auto &t : list.NewEnum())
            EXPECT_EQ(unit->Tables().at(static_cast<std::uint8_t>(t->XferTblType)), t->XferTblData());
        EXPECT_EQ(unit->Config(), list.XferConfigData()->XferTblData());
    }
    EXPECT_GT(failures, 0);
}

} // namespace
