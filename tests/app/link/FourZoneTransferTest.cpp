// A four-zone project made through the model, compiled, sent to the
// simulated unit and checked by its CRCs: the unit then holds exactly the
// compiled tables and configuration record.
#include "UnitOnPort.h"
#include "tests/app/compiler/CompilerFixture.h"

#include "app/link/CDownloadMacro.h"
#include "app/link/CLunetCRCVerify.h"

namespace {

using namespace compilertest;

class FourZoneTransfer : public CompilerTest, public UnitOnPort {
protected:
    void SetUp() override
    {
        CompilerTest::SetUp();
        if (HasFatalFailure())
            return;
        start(path("settings.ini"), 48);
    }
    void TearDown() override
    {
        stop();
        CompilerTest::TearDown();
    }

    // Keys on several zones and sources, toggled IR codes, delays, a shared
    // macro and a tier-2 macro: every table of the set has entries.
    void buildProject()
    {
        for (int z = 1; z <= 4; ++z)
            zone(z);
        for (int z = 1; z <= 4; ++z)
            for (int s = 1; s <= 2; ++s)
                for (int k = 1; k <= 3; ++k) {
                    auto g = key(z, s, k);
                    const auto seed = static_cast<std::uint8_t>(z * 16 + s * 4 + k);
                    place(tier(g, 1), irRecord({seed, static_cast<std::uint8_t>(seed + 1), 7, 9}));
                    if (k == 2)
                        place(tier(g, 1), delayRecord(static_cast<std::uint8_t>(z)));
                    if (k == 3) {
                        place(tier(g, 2), irRecord({static_cast<std::uint8_t>(seed ^ 0x5A), 3}, {1, 2, 3}));
                    }
                }
        // The system settings record, 150 bytes: a second chunk.
        auto settings = P().SystemDataList().SystemData(1);
        ASSERT_TRUE(settings);
        ByteArray bytes(150);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 5 + 3);
        settings->AddBytes(bytes);
        ASSERT_EQ(P().SystemDataList().Save(1), 1);
        // A long macro: the command table takes several chunks.
        auto m = tier(key(2, 3, 6), 1);
        for (int i = 0; i < 40; ++i)
            place(m, irRecord(ByteArray(12, static_cast<std::uint8_t>(i + 1))));
    }
};

TEST_F(FourZoneTransfer, TheUnitHoldsTheCompiledSetAndItsCrcsAgree)
{
    buildProject();
    ASSERT_FALSE(HasFatalFailure());
    kvDownLoad dl;
    ASSERT_GT(dl.PrepareMacroEngine(true), 0) << dl.LastError().toStdString();

    CDownloadMacro send(&comm);
    std::vector<std::int32_t> errors;
    QObject::connect(&send, &CDownloadMacro::Error, [&](std::int32_t c) { errors.push_back(c); });
    int chunks = 0;
    QObject::connect(&send, &CDownloadMacro::ChunkSent, [&] { ++chunks; });
    send.SetKeyPadTbl(dl.KeyPadTbl());
    send.SetPageTbl(dl.PageTbl());
    send.SetGTLTbl(dl.GTLTbl());
    send.SetMacroTbl(dl.MacroTbl());
    send.SetCmdHeaderTbl(dl.CmdHeaderTbl());
    send.SetCommandTbl(dl.CommandsTbl());
    send.SetPirroJumpTbl(dl.PirroZonesTbl());
    send.SetPirroTbl(dl.PirroTbl());
    send.SetTier2Tbl(dl.Tier2Tbl());
    send.SetCompositeMacroTbl(dl.CompositeMacroTbl());
    send.SetConfigTbl(dl.ConfigData());
    ASSERT_TRUE(send.StartDownLoad()) << (errors.empty() ? 0 : errors[0]);
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(comm.PortOpen());

    // The sending order, each table exactly as compiled.
    const std::vector<std::pair<std::uint8_t, ByteArray>> set{
        {65, dl.KeyPadTbl()},  {66, dl.PageTbl()},       {67, dl.GTLTbl()},   {68, dl.MacroTbl()},
        {74, dl.CompositeMacroTbl()}, {69, dl.CmdHeaderTbl()}, {70, dl.PirroZonesTbl()}, {71, dl.PirroTbl()},
        {73, dl.Tier2Tbl()},   {72, dl.CommandsTbl()}};
    std::vector<std::uint8_t> order;
    int expectedChunks = 0;
    ByteArray engine;
    for (const auto &[type, bytes] : set) {
        order.push_back(type);
        ASSERT_FALSE(bytes.empty()) << int(type);
        EXPECT_EQ(unit->Tables().at(type), bytes) << int(type);
        expectedChunks += static_cast<int>((bytes.size() + 127) / 128);
        if (type != 72)
            engine.insert(engine.end(), bytes.begin(), bytes.end());
    }
    EXPECT_GT(dl.CommandsTbl().size(), 256u);
    EXPECT_EQ(unit->TableOrder(), order);
    EXPECT_EQ(unit->Config(), dl.ConfigData());
    EXPECT_EQ(chunks, expectedChunks + static_cast<int>((dl.ConfigData().size() + 127) / 128));

    // The wizard's CRC check: the engine tables joined in sending order.
    CLunetCRCVerify verify(&comm);
    verify.SetMacroEngine(engine);
    verify.SetCommands(dl.CommandsTbl());
    std::vector<bool> finished;
    QObject::connect(&verify, &CLunetCRCVerify::Finished, [&](bool ok) { finished.push_back(ok); });
    QObject::connect(&verify, &CLunetCRCVerify::Error, [&](std::int32_t c) { errors.push_back(c); });
    verify.VerifyData();
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(unit->CrcReply().size(), 4u);

    // A project changed after the transfer no longer matches the unit.
    place(tier(key(1, 1, 1), 1), irRecord({99, 98, 97}));
    kvDownLoad again;
    ASSERT_GT(again.PrepareMacroEngine(true), 0);
    CLunetCRCVerify stale(&comm);
    stale.SetMacroEngine(engine);
    stale.SetCommands(again.CommandsTbl());
    finished.clear();
    QObject::connect(&stale, &CLunetCRCVerify::Finished, [&](bool ok) { finished.push_back(ok); });
    stale.VerifyData();
    EXPECT_EQ(finished, std::vector<bool>{false});
}

} // namespace
