// The system data of the conversion: up to four 21-byte blocks of the older
// file, defaults for missing ones, joined two by two into the two 42-byte
// records of the four-zone project.
#include <algorithm>

#include "app/convert/CFennetFileImport.h"
#include "app/convert/ConvertSupport.h"
#include "app/foundation/ErrorTrap.h"
#include "app/model/RowReader.h"
#include "app/store/MDBase.h"

namespace orvo::convert {

using namespace convertsupport;

namespace {
constexpr std::size_t kBlock = 21;
}

ByteArray CFennetFileImport::m_GetDefaultSystemBytes(std::int32_t block)
{
    ByteArray b(kBlock, 0);
    auto set = [&](std::size_t from, std::size_t to, std::uint8_t value) {
        for (std::size_t i = from; i <= to; ++i)
            b[i - 1] = value;
    };
    if (block == 1) {
        set(1, 1, 3);   // whole-house and IR routing on
        set(3, 3, 85);  // one keypad per zone
        set(5, 8, 20);  // group codes of zones 1 to 4
        set(21, 21, 6); // LCD backlight
    } else if (block == 2) {
        set(1, 8, 38);   // LCD contrast, master flag set and clear
        set(9, 12, 48);  // sense de-bounce type 3
        set(13, 13, 63); // IR output intensity 3 for outputs 3 to 5
    }
    return b;
}

bool CFennetFileImport::m_GetSystemData()
{
    return orvo::trapped(kModule, proc("m_GetSystemData").constData(), false, [&] {
        m_SystemRec1 = std::make_shared<CImportSystem>();
        m_SystemRec2 = std::make_shared<CImportSystem>();
        orvo::model::RowReader r;
        r.Select(12);
        r.Sort(MDBase::FieldName(56));
        const std::int32_t n = r.Count();
        ByteArray blocks[4];
        for (std::int32_t k = 1; k <= 4; ++k) {
            ByteArray &block = blocks[k - 1];
            block = m_GetDefaultSystemBytes(k);
            if (n < k)
                continue;
            const ByteArray stored = r.Blob(k - 1, 55);
            if (stored.empty())
                orvo::raise(orvo::err::InvalidCall,
                            QStringLiteral("System data block %1 of the older project holds no bytes").arg(k));
            // A short block keeps the default for the bytes it lacks.
            std::copy_n(stored.begin(), std::min(stored.size(), kBlock), block.begin());
        }
        r.Free();
        auto join = [](const ByteArray &a, const ByteArray &b) {
            ByteArray d(a);
            d.insert(d.end(), b.begin(), b.end());
            return d;
        };
        m_SystemRec1->SetData(join(blocks[0], blocks[1]));
        m_SystemRec1->RecordNumber = 1;
        m_SystemRec2->SetData(join(blocks[2], blocks[3]));
        m_SystemRec2->RecordNumber = 2;
        return true;
    });
}

} // namespace orvo::convert
