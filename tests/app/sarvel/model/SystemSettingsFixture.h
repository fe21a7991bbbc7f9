#pragma once
// The system settings on the default eight-zone project, with a way to tell
// whether a record was saved since a mark: the mark changes a reserved byte
// of both records in memory only, so a stored row shows it once the record
// is saved.
#include "tests/app/sarvel/model/SarvelFixture.h"
#include "app/sarvel/model/CSarvelSystemSettings.h"

namespace sarveltest {

using orvo::sarvel::CSarvelSystemSettings;
using orvo::sarvel::Rs232PortSettings;

class SystemSettingsTest : public SarvelTest {
protected:
    static constexpr std::int32_t kReserved = 2;

    // Byte at (1-based) position of the record in memory.
    std::uint8_t mem(std::int32_t n, std::int32_t position)
    {
        return P().SystemDataList().SystemData(n)->Item(position);
    }
    // The same byte as the project file holds it.
    std::uint8_t stored(std::int32_t n, std::int32_t position)
    {
        const ByteArray r = storedRecord(n);
        return position >= 1 && position <= static_cast<std::int32_t>(r.size()) ? r[static_cast<std::size_t>(position - 1)]
                                                                                : 0;
    }
    // Sets a byte in memory only.
    void poke(std::int32_t n, std::int32_t position, std::uint8_t v)
    {
        P().SystemDataList().SystemData(n)->SetItem(position, v);
    }
    // Each mark is a value of its own.
    void mark()
    {
        ++markValue;
        poke(1, kReserved, markValue);
        poke(2, kReserved, markValue);
    }
    bool savedSinceMark(std::int32_t n) { return stored(n, kReserved) == markValue; }
    // Both records, in memory and stored, agree at the position.
    void expectBoth(std::int32_t position, std::uint8_t v)
    {
        for (std::int32_t n : {1, 2}) {
            EXPECT_EQ(mem(n, position), v) << "record " << n << " byte " << position;
            EXPECT_EQ(stored(n, position), v) << "stored record " << n << " byte " << position;
        }
    }
    bool bit(std::int32_t n, std::int32_t position, std::int32_t b) { return (mem(n, position) >> b) & 1; }

    void SetUp() override
    {
        SarvelTest::SetUp();
        if (HasFatalFailure())
            return;
        settings = std::make_unique<CSarvelSystemSettings>();
    }
    void TearDown() override
    {
        settings.reset();
        SarvelTest::TearDown();
    }

    std::unique_ptr<CSarvelSystemSettings> settings;
    std::uint8_t markValue = 0xA0;
};

} // namespace sarveltest
