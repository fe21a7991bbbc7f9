/*
 * Converts IR codes to lists of mark and space durations and back, and reads or builds RC-5 and
 * RC-6 frames on top of those lists. The analysers turn durations into a text of 1 for mark and 0
 * for space, one character per half bit, then check its length and pairs and pick the fields by
 * position. BuildProtocolCode runs the other way, from fields to text to durations, and hands the
 * list to TimingsToCode. The functions share constants and helpers but keep no state between
 * calls.
 */
#include "app/ir/palettes/modIR.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/modGeneralHelpers.h"
#include "app/foundation/modVarnet.h"
#include "app/foundation/IMainWindowServices.h"
#include "app/link/CTestIR.h"
#include "app/shell/MOrvoGlobals.h"
#include "platform/ui/Cp1252.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace modIR {

namespace {
const char *const kModule = "modIR";

constexpr std::int32_t kGap = 65536;       // a space this long ends a part
constexpr std::int32_t kMaxElements = 2001;
// Space-list codes carry only the spaces, so CodeToTimings puts this same mark of 60 ticks (30 us)
// before each one.
constexpr std::int32_t kSpaceListMark = 60;
constexpr std::int32_t kRc5Unit = 1778;
constexpr std::int32_t kRc6Unit = 864;
// At 0.5 us a tick, 228000 is 114 ms and the 216000 below is 108 ms, counted from the start of one
// frame to the start of the next.
constexpr std::int32_t kRc5Frame = 228000;
constexpr std::int32_t kRc6Frame = 216000;
// Six units of mark and two of space, then the start bit 1 as 10, then three mode bits as pairs:
// 01 01 01 is mode 0, and 10 10 01 in the next header is mode 6. The toggle or trailer follows at
// positions 17 to 20, the data from 21.
const QString kRc6Mode0Header = QStringLiteral("1111110010010101");
const QString kRc6Mode6Header = QStringLiteral("1111110010101001");

ByteArray bytesOf(const QString &code)
{
    const QByteArray b = orvo::platform::toCp1252(code);
    return ByteArray(b.begin(), b.end());
}

QString textOf(const ByteArray &b)
{
    return orvo::platform::fromCp1252(
        QByteArrayView(reinterpret_cast<const char *>(b.data()), static_cast<qsizetype>(b.size())));
}

// High byte first: 06 F2 gives 6 * 256 + 242 = 1778.
std::int32_t be16(const ByteArray &b, std::size_t at) { return (b.at(at) << 8) | b.at(at + 1); }
std::int32_t be24(const ByteArray &b, std::size_t at) { return (b.at(at) << 16) | (b.at(at + 1) << 8) | b.at(at + 2); }

// Collects durations for CodeToTimings. 'last' tells whether the newest element is a mark, which
// gap() needs to choose between a new element and a longer one.
class TimingBuilder {
public:
    void add(std::int32_t v)
    {
        if (static_cast<std::int32_t>(list.size()) >= kMaxElements)
            orvo::raise(orvo::err::SubscriptOutOfRange);
        list.push_back(v);
    }
    // The bits of bytes [from, to], most significant first; a run of equal
    // bits is one element, the first bit starts a new one.
    void bitString(const ByteArray &b, std::size_t from, std::size_t to, std::int32_t unit)
    {
        // Example with unit 100: the byte B0 (10110000) appends 100, 100, 200, 400 and leaves
        // 'last' false. Marks stay on even indexes only when the first bit is 1 and an even number
        // of elements stands before it, as after a lead mark and lead space.
        bool first = true;
        for (std::size_t i = from; i <= to; ++i)
            for (int bit = 7; bit >= 0; --bit) {
                const bool v = (b.at(i) >> bit) & 1;
                if (first || v != last)
                    add(unit);
                else
                    list.back() += unit;
                first = false;
                last = v;
            }
    }
    // The gap follows a mark as a space of its own and lengthens a space.
    void gap(std::int32_t ticks)
    {
        if (last)
            add(ticks);
        else
            list.back() += ticks;
    }
    Timings list;
    bool last = false;
};

// RC-5 and RC-6 half-bit texts: one character a unit of mark (1) or space (0).
struct Rc5Row {
    // Both limits belong to the range.
    std::int32_t low, high;
    int units;
    bool longSpace;
};
// The limits lie about ten percent either side of units * kRc5Unit: one unit is 1778, so 1600 to
// 1956. The extended frame's pause is 4 units, and a neighbouring half bit of space on either side
// makes it 5 or 6. Three units match no row and end the text.
constexpr Rc5Row kRc5Rows[] = {
    {1600, 1956, 1, false}, {3200, 3912, 2, false}, {6401, 7823, 4, true}, {8001, 9779, 5, true}, {9601, 11735, 6, true},
};

// Repeats the ranges of the longSpace rows above; the two must be changed together.
bool isRc5LongSpace(std::int32_t v)
{
    return (v >= 6401 && v <= 7823) || (v >= 8001 && v <= 9779) || (v >= 9601 && v <= 11735);
}

Timings withoutTrailingSpace(Timings list)
{
    // An even count means the last index is odd, a space. Removing it makes the list end on a
    // mark, so the pause after the frame is not read as data.
    if (!list.empty() && (list.size() - 1) % 2 == 1)
        list.pop_back();
    return list;
}

// Position p counted from 1.
QChar at(const QString &t, int p) { return t.at(p - 1); }

bool pairsDiffer(const QString &t, int from, int to)
{
    for (int p = from; p <= to; p += 2)
        if (at(t, p) == at(t, p + 1))
            return false;
    return true;
}

// Pairs from 'from' on while the pair's first position is below the length.
bool pairsDifferToEnd(const QString &t, int from)
{
    for (int p = from; p < t.size(); p += 2)
        if (at(t, p) == at(t, p + 1))
            return false;
    return true;
}

// Sum of weights for the positions from, from + 2, ... (up to 'to' and below
// the length) holding the character c; the first position weighs most.
std::int32_t field(const QString &t, int from, int to, int bits, QChar c)
{
    std::int32_t v = 0;
    for (int i = 0; i < bits; ++i) {
        // Reads one half of each pair: from 21 with 8 bits it looks at positions 21, 23, up to 35,
        // with weights 128 down to 1.
        const int p = from + 2 * i;
        if (p > to || p > t.size())
            break;
        if (at(t, p) == c)
            v |= 1 << (bits - 1 - i);
    }
    return v;
}

// The bits of value, most significant first, each as the pair for 1 or 0.
QString pairs(std::uint32_t value, int bits, const char *one, const char *zero)
{
    QString out;
    for (int b = bits - 1; b >= 0; --b)
        out += QLatin1String((value >> b) & 1 ? one : zero);
    return out;
}
} // namespace

Timings CodeToTimings(const ByteArray &code)
{
    return orvo::trapped(kModule, "CodeToTimings", Timings{}, [&]() -> Timings {
        const std::int32_t n = modVarnet::VerifyPenhalloFormat(code);
        if (!modVarnet::IsValidCodeLength(n))
            return {};
        TimingBuilder t;
        const std::uint8_t type = code.at(0);
        // The top three bits of the type choose the layout: 010 is a unit-time code, 001 a space
        // list.
        if ((type & 0xE0) == 0x40) {
            // Each count covers 4 bytes of lead mark and lead space plus the bit bytes. With n1 =
            // 17 the bits fill bytes 11 to 23, the 24-bit gap starts at 24 and a second part at
            // 27. A count n2 of 4 or less has no bits, so that part is skipped.
            const std::size_t n1 = code.at(1), n2 = code.at(2);
            const std::int32_t unit = be16(code, 5);
            t.add(be16(code, 7));
            t.add(be16(code, 9));
            t.bitString(code, 11, n1 + 6, unit);
            t.gap(be24(code, n1 + 7));
            if (n2 > 4) {
                t.add(be16(code, n1 + 10));
                t.add(be16(code, n1 + 12));
                t.last = false;
                t.bitString(code, n1 + 14, n1 + n2 + 9, unit);
                t.gap(be24(code, n1 + n2 + 10));
            }
        } else if ((type & 0xE0) == 0x20) {
            // Byte 1 is the highest index at which a 16-bit space may start. A value of 6 gives
            // spaces at 2, 4 and 6, so six elements a pass. The list is written out twice, as if
            // the command were sent two times.
            const std::size_t last = code.at(1);
            for (int copy = 0; copy < 2; ++copy)
                for (std::size_t i = 2; i <= last; i += 2) {
                    t.add(kSpaceListMark);
                    t.add(be16(code, i));
                }
        } else {
            return {};
        }
        return t.list;
    });
}

Timings CodeToTimings(const QString &code) { return CodeToTimings(bytesOf(code)); }

QString TimingsToCode(const Timings &list, std::int32_t carrierHz)
{
    return orvo::trapped(kModule, "TimingsToCode", QString(), [&]() -> QString {
        if (list.size() < 2 || carrierHz <= 0)
            return {};
        // The carrier is stored as its period in ticks of 0.5 us: 38000 Hz is 26.3 us, which
        // rounds to 53.
        const std::int64_t carrier = std::llround(1.0 / carrierHz / 0.0000005);
        // The unit, the first gap and the end.
        std::int32_t unit = list[0];
        std::optional<std::size_t> firstGap;
        std::size_t end = list.size() - 1;
        for (std::size_t k = 0; k < list.size(); ++k) {
            // The shortest duration up to the second gap becomes the unit by which the others are
            // measured.
            unit = std::min(unit, list[k]);
            if (k % 2 == 1 && list[k] >= kGap) {
                if (!firstGap) {
                    firstGap = k;
                } else {
                    end = k;
                    break;
                }
            }
        }
        // A zero or negative duration would make the division by unit below meaningless.
        if (unit <= 0)
            return {};
        // Characters of mark and space from index 'from' up to, not
        // including, 'to'; cut after the last mark and filled to whole
        // bytes, the fill taken from the gap.
        auto bitText = [&](std::size_t from, std::size_t to, std::int64_t &gap) {
            QString bits;
            for (std::size_t k = from; k < to; ++k) {
                if (list[k] > kGap)
                    continue;
                // Rounds to the nearest whole number of units: with a unit of 1700, a duration of
                // 3600 is 2.12 units and gives two characters.
                const auto count = static_cast<int>(std::floor(static_cast<double>(list[k]) / unit + 0.5));
                bits += QString(count, k % 2 == 0 ? QLatin1Char('1') : QLatin1Char('0'));
            }
            bits.truncate(bits.lastIndexOf(QLatin1Char('1')) + 1);
            // 27 bits get five fill zeros, and the gap loses five units. When the code is decoded,
            // gap() adds the rest to that trailing space, so the total pause is unchanged.
            while (bits.size() % 8 != 0) {
                bits += QLatin1Char('0');
                gap -= unit;
            }
            return bits;
        };
        // With no space of kGap or more, the last entry of the list serves as the gap.
        const std::size_t gapAt = firstGap.value_or(end);
        std::int64_t gap1 = list[gapAt];
        const QString bits1 = bitText(2, gapAt, gap1);
        QString bits2;
        std::int64_t lead2Mark = 0, lead2Space = 0, gap2 = 0;
        // A second part needs at least a lead mark and a lead space after the first gap.
        const bool repeat = firstGap && *firstGap != end && end >= *firstGap + 2;
        if (repeat) {
            lead2Mark = list[*firstGap + 1];
            lead2Space = list[*firstGap + 2];
            gap2 = list[end];
            bits2 = bitText(*firstGap + 3, end, gap2);
        }
        // The 4 is the lead mark and lead space, two bytes each, as CodeToTimings expects. A
        // second part without bit bytes would count 4 and is dropped by setting n2 to 0.
        const std::int32_t n1 = static_cast<std::int32_t>(bits1.size() / 8 + 4);
        std::int32_t n2 = static_cast<std::int32_t>(bits2.size() / 8 + 4);
        if (n2 < 5)
            n2 = 0;
        // 0x42 is a single part. With two, 0x4A is used when the first count is more than twice
        // the second: 17 and 5 give 8.5 > 5, so 0x4A, while 9 and 5 give 0x4E.
        const std::uint8_t type = n2 == 0 ? 0x42 : (n1 / 2.0 > n2 ? 0x4A : 0x4E);

        ByteArray b;
        auto put16 = [&](std::int64_t v) {
            b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
            b.push_back(static_cast<std::uint8_t>(v & 0xFF));
        };
        auto put24 = [&](std::int64_t v) {
            b.push_back(static_cast<std::uint8_t>((v >> 16) & 0xFF));
            put16(v);
        };
        auto putBits = [&](const QString &bits) {
            for (qsizetype i = 0; i < bits.size(); i += 8)
                b.push_back(static_cast<std::uint8_t>(bits.mid(i, 8).toUInt(nullptr, 2)));
        };
        b.push_back(type);
        b.push_back(static_cast<std::uint8_t>(n1));
        b.push_back(static_cast<std::uint8_t>(n2));
        put16(carrier);
        put16(unit);
        put16(list[0]);
        put16(list[1]);
        putBits(bits1);
        put24(gap1);
        if (n2 == 0) {
            b.insert(b.end(), 3, 0);
        } else {
            put16(lead2Mark);
            put16(lead2Space);
            putBits(bits2);
            put24(gap2);
        }
        // The whole code is n1 + n2 + 13 bytes, so the limit of 255 also proves that neither count
        // was cut when stored in one byte.
        if (b.size() > 255 || modVarnet::VerifyPenhalloFormat(b) != b.size())
            return {};
        return textOf(b);
    });
}

// The space half of the first start bit cannot be seen, so the text begins with its mark half.
// Then come pairs: second start bit at 2, toggle at 4, system from 6 and command from 16. A bit 1
// is 01 and a bit 0 is 10, so a 0 in the first half means 1.
IrProtocolInfo AnalyseRc5(const Timings &input)
{
    return orvo::trapped(kModule, "AnalyseRc5", IrProtocolInfo{}, [&]() -> IrProtocolInfo {
        const Timings list = withoutTrailingSpace(input);
        std::size_t end = list.size();
        bool longMet = false;
        for (std::size_t k = 1; k < list.size(); k += 2) {
            if (list[k] < 3912)
                continue;
            // The first space of 4 to 6 units may be the pause inside an extended frame and is let
            // through; a second one, or any other long space, ends the frame.
            if (isRc5LongSpace(list[k]) && !longMet) {
                longMet = true;
                continue;
            }
            end = k;
            break;
        }
        QString t;
        bool longInText = false;
        for (std::size_t k = 0; k < end; ++k) {
            const Rc5Row *row = nullptr;
            for (const Rc5Row &r : kRc5Rows)
                if (list[k] >= r.low && list[k] <= r.high) {
                    row = &r;
                    break;
                }
            if (!row)
                break;
            if (row->longSpace) {
                // A mark of this length, or a second long space, cannot belong to a frame; the
                // text stops here and the length check decides.
                if (k % 2 == 0 || longInText)
                    break;
                longInText = true;
            }
            t += QString(row->units, k % 2 == 0 ? QLatin1Char('1') : QLatin1Char('0'));
        }
        IrProtocolInfo info;
        const QChar one = QLatin1Char('1'), zero = QLatin1Char('0');
        const bool framed = !t.isEmpty() && t.front() == one && t.back() == one;
        if (!framed)
            return info;
        const int len = static_cast<int>(t.size());
        if (longInText) {
            // The full extended text has 43 characters, or 42 when the final bit is 0 and its
            // space half merges into the gap. Positions 16 to 19 hold the pause, so the pair
            // checks leave them out.
            if ((len != 42 && len != 43) || !pairsDiffer(t, 2, 14) || !pairsDifferToEnd(t, 20))
                return info;
            info.Protocol = kRc5Extended;
            // The second start bit is the inverted seventh command bit: a mark at position 2 adds
            // 64.
            info.Command = static_cast<std::uint8_t>((at(t, 2) == one ? 64 : 0) + field(t, 20, 30, 6, zero));
            info.Extension = static_cast<std::uint8_t>(field(t, 32, len - 1, 6, zero));
        } else {
            if ((len != 26 && len != 27) || !pairsDiffer(t, 2, 24) || (len == 27 && at(t, 26) == at(t, 27)))
                return info;
            info.Protocol = kRc5;
            info.Command = static_cast<std::uint8_t>((at(t, 2) == one ? 64 : 0) + field(t, 16, len - 1, 6, zero));
        }
        info.Toggle = at(t, 5) == one ? 1 : 0;
        info.System = static_cast<std::uint8_t>(field(t, 6, 14, 5, zero));
        return info;
    });
}

IrProtocolInfo AnalyseRc6(const Timings &input)
{
    return orvo::trapped(kModule, "AnalyseRc6", IrProtocolInfo{}, [&]() -> IrProtocolInfo {
        const Timings list = withoutTrailingSpace(input);
        std::size_t end = list.size();
        // A space over three units (2851 ticks) ends the frame.
        for (std::size_t k = 1; k < list.size(); k += 2)
            if (list[k] >= 2852) {
                end = k;
                break;
            }
        QString t;
        for (std::size_t k = 0; k < end; ++k) {
            const std::int32_t v = list[k];
            int units = 0;
            if (v >= 778 && v <= 950)
                units = 1;
            else if (v >= 1555 && v <= 1901)
                units = 2;
            else if (v >= 2333 && v <= 2851)
                units = 3;
            else if (k == 0 && v >= 3888 && v <= 6653)
                units = 6;
            else
                break;
            t += QString(units, k % 2 == 0 ? QLatin1Char('1') : QLatin1Char('0'));
        }
        IrProtocolInfo info;
        const QChar one = QLatin1Char('1');
        const int len = static_cast<int>(t.size());
        // 16 header characters, 4 for the toggle and 2 * 16 for the data make 52, or 51 when the
        // last space half merges into the gap. Mode 6 adds 16 or 32 for the customer.
        if (len == 51 || len == 52) {
            if (!t.startsWith(kRc6Mode0Header) || !pairsDifferToEnd(t, 21))
                return info;
            // The toggle uses halves of double width, 0011 for 1 and 1100 for 0, so position 18
            // settles it and the pair check starts only at 21.
            info.Toggle = at(t, 18) == QLatin1Char('0') ? 1 : 0;
            info.System = static_cast<std::uint8_t>(field(t, 21, 35, 8, one));
            info.Command = static_cast<std::uint8_t>(field(t, 37, len, 8, one));
            info.Protocol = kRc6Mode0;
        } else if (len == 67 || len == 68 || len == 83 || len == 84) {
            if (!t.startsWith(kRc6Mode6Header) || !pairsDifferToEnd(t, 21))
                return info;
            const bool wide = len >= 83;
            const int customerBits = wide ? 16 : 8;
            // The system field starts at 37 after an 8-bit customer and at 53 after a 16-bit one.
            const int system = 21 + 2 * customerBits;
            info.Customer = field(t, 21, system - 2, customerBits, one);
            info.System = static_cast<std::uint8_t>(field(t, system, system + 14, 8, one));
            info.Command = static_cast<std::uint8_t>(field(t, system + 16, len, 8, one));
            info.Protocol = kRc6Mode6;
        }
        return info;
    });
}

std::int32_t DetectProtocol(const Timings &list)
{
    return orvo::trapped(kModule, "DetectProtocol", kNotRecognised, [&] {
        // RC-5 is tried first; RC-6 is analysed only when that fails.
        const IrProtocolInfo rc5 = AnalyseRc5(list);
        return rc5.Protocol != kNotRecognised ? rc5.Protocol : AnalyseRc6(list).Protocol;
    });
}

QString BuildProtocolCode(std::int16_t outputForm, std::uint8_t toggle, const IrProtocolInfo &info)
{
    return orvo::trapped(kModule, "BuildProtocolCode", QString(), [&]() -> QString {
        if (info.Protocol < kRc5 || info.Protocol > kRc6Mode6 || toggle > 1)
            return {};
        const bool rc6 = info.Protocol >= kRc6Mode0;
        QString t;
        if (rc6) {
            if (info.Protocol == kRc6Mode0) {
                t = kRc6Mode0Header + QLatin1String(toggle ? "0011" : "1100");
            } else {
                const std::int32_t c = info.Customer;
                int bits;
                // The top bit tells the width: 0 for the 8-bit form, 1 for the 16-bit form. Values
                // from 128 to 32767 fit neither and give no code.
                if (c >= 0 && c <= 127)
                    bits = 8;
                else if (c >= 32768 && c <= 65535)
                    bits = 16;
                else
                    return {};
                // Mode 6 sends no toggle: its trailer is fixed.
                t = kRc6Mode6Header + QLatin1String("0011") + pairs(static_cast<std::uint32_t>(c), bits, "10", "01");
            }
            t += pairs(info.System, 8, "10", "01") + pairs(info.Command, 8, "10", "01");
        } else {
            const bool extended = info.Protocol == kRc5Extended;
            if (info.System > 31 || info.Command >= 128 || (extended && info.Extension > 63))
                return {};
            std::uint32_t command = info.Command;
            if (command < 64) {
                t = QLatin1String(toggle ? "10101" : "10110");
            } else {
                // Command 70 is sent as 6 with the second start bit turned to 10, the reverse of
                // the + 64 in AnalyseRc5.
                command -= 64;
                t = QLatin1String(toggle ? "11001" : "11010");
            }
            t += pairs(info.System, 5, "01", "10");
            if (extended)
                t += QLatin1String("0000");
            t += pairs(command, 6, "01", "10");
            if (extended)
                t += pairs(info.Extension, 6, "01", "10");
        }
        // The units of a dropped final space go into the gap, which is worked out from the
        // shortened length: 27 RC-5 characters leave 228000 - 48006 = 179994 ticks, 26 leave
        // 181772.
        t.truncate(t.lastIndexOf(QLatin1Char('1')) + 1);
        const std::int32_t unit = rc6 ? kRc6Unit : kRc5Unit;
        Timings list{unit};
        for (qsizetype i = 1; i < t.size(); ++i) {
            if (t[i] == t[i - 1])
                list.back() += unit;
            else
                list.push_back(unit);
        }
        // Every frame lasts the same from its first mark to the next frame.
        list.push_back((rc6 ? kRc6Frame : kRc5Frame) - static_cast<std::int32_t>(t.size()) * unit);
        if (outputForm != 1)
            return {};
        const QString code = TimingsToCode(list, 38000);
        if (code.isEmpty() || modVarnet::VerifyPenhalloFormat(code) != code.size())
            return {};
        return code;
    });
}

void SendTestCode(const QString &code)
{
    try {
        MOrvoGlobals::EnableGUI(false);
        // Having no main window leaves only this inner function, so the windows are still enabled
        // again below.
        orvo::trapped(kModule, "SendTestCode", [&] {
            IMainWindowServices *main = modGeneral::MainWindowServices();
            if (!main)
                return;
            CTestIR test;
            test.SetCommandCount(1);
            test.SetMsCommObj(&main->ocxComm());
            test.TestIR(testtype::PaletteIr, bytesOf(code));
        });
        MOrvoGlobals::EnableGUI(true);
    } catch (...) {
    }
}

} // namespace modIR
