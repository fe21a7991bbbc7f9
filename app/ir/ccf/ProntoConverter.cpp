#include "app/ir/ccf/ProntoConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace modCCF {

namespace {
constexpr double kFrequencyUnit = 2.427e-7; // seconds per unit of the frequency word
constexpr double kTick = 5e-7;              // seconds per tick of our format
constexpr double kLongGap = 0.032;
constexpr double kCopyGap = 0.025;
// This is 255 ticks of 0.5 microseconds; durationCost charges 1 below it and 3 otherwise.
constexpr float kCheapDuration = 0.0001275f;
constexpr std::int32_t kMaxCost = 256;

constexpr std::int32_t kRc5 = 0x5000, kRc5x = 0x5001, kRc6 = 0x6000;
constexpr std::int32_t kLearned = 0x0000, kUnmodulated = 0x0100;

// Rounding as the unit's tools do it: halves to the even neighbour.
std::int64_t roundEven(double x) { return static_cast<std::int64_t>(std::nearbyint(x)); }
} // namespace

ProntoConverter::ProntoConverter(const CcfImage &image) : m_image(&image) {}

ProntoConverter::ProntoConverter(std::vector<std::uint8_t> pasted) : m_pasted(std::move(pasted)), m_pastedMode(true) {}

std::int32_t ProntoConverter::word(std::int64_t offset) const
{
    if (!m_pastedMode)
        return m_image->ReadBigEndian(offset, 2);
    auto byte = [&](std::int64_t o) -> std::int32_t {
        return o >= 0 && o < static_cast<std::int64_t>(m_pasted.size()) ? m_pasted[static_cast<std::size_t>(o)] : 0;
    };
    return (byte(offset) << 8) | byte(offset + 1);
}

// The encoders do not check their pair index themselves: one that runs past the pairs ends the
// attempt through Failed, as a write outside the code area does in codeAt.
std::int64_t &ProntoConverter::onAt(std::int32_t i)
{
    if (i < 0 || i >= static_cast<std::int32_t>(on.size()))
        throw Failed{};
    return on[static_cast<std::size_t>(i)];
}

std::int64_t &ProntoConverter::offAt(std::int32_t i)
{
    if (i < 0 || i >= static_cast<std::int32_t>(off.size()))
        throw Failed{};
    return off[static_cast<std::size_t>(i)];
}

std::uint8_t &ProntoConverter::codeAt(std::int32_t p)
{
    if (p < 0 || p >= kCodeSize)
        throw Failed{};
    return m_code[static_cast<std::size_t>(p)];
}

// The cost is cleared once per list, not per code, so the codes of a list draw on the same limit
// unless encodeBitString starts the count again. Only Failed is handled on the way; a CcfMalformed
// from the image leaves this method.
bool ProntoConverter::ConvertActionList(std::int64_t listOffset)
{
    C = 0;
    bool found = false;
    Result kept;
    auto attempt = [&](std::int64_t codeOffset, std::int64_t size, bool &stop) {
        const Result before = kept;
        if (convertOne(codeOffset, size, stop)) {
            found = true;
            kept = {m_code, K, N1, N2, carrier, static_cast<std::int32_t>(U)};
            return;
        }
        // A failed attempt must not leave a mix of its bytes and the last
        // good code's.
        m_code = before.code;
        K = before.K;
        N1 = before.N1;
        N2 = before.N2;
        carrier = before.carrier;
        U = before.U;
    };

    if (m_pastedMode) {
        bool stop = false;
        attempt(0, static_cast<std::int64_t>(m_pasted.size()), stop);
        return !stop && found;
    }
    const std::int32_t actions = m_image->ReadBigEndian(listOffset, 1);
    for (std::int32_t a = 0; a < actions; ++a) {
        // The count byte is followed by one more byte, then records of 9 bytes: action 1 starts at
        // listOffset + 11.
        const std::int64_t action = listOffset + 2 + 9LL * a;
        if (m_image->ReadBigEndian(action, 1) != 1) {
            // An action of another type discards the success so far, so the list yields a command
            // only if an IR action after the last such action converts.
            found = false;
            continue;
        }
        const std::int64_t block = m_image->ReadBigEndian(action + 5, 4);
        if (block == 0)
            continue;
        const std::int64_t size = m_image->ReadBigEndian(block, 2) - 6;
        bool stop = false;
        attempt(block + 6, size, stop);
        if (stop)
            return false;
    }
    return found;
}

bool ProntoConverter::convertOne(std::int64_t codeOffset, std::int64_t size, bool &stop)
{
    if (size < 8) {
        stop = true;
        return false;
    }
    // The two modes differ only for sizes that are not whole pairs: 22 bytes give 3.5, which is 3
    // pairs when pasted and 4 from a file. The header's counts must add up to this number.
    const std::int32_t pairs = m_pastedMode ? static_cast<std::int32_t>((size - 8) / 4)
                                            : static_cast<std::int32_t>(roundEven((size - 8) / 4.0));
    m_code.fill(0);
    N1 = N2 = 0;
    S = false;
    bool preset = false;
    if (!readProntoHeader(codeOffset, pairs, preset))
        return false;
    try {
        if (preset) {
            encodePreset();
            return true;
        }
        mergeNearDurations(off);
        mergeNearDurations(on);
        minOn = durationStats(on, false);
        // This call also regroups nOnce and nRep into parts and may set bit 0x08 of K, so the
        // tests below have to come after it.
        minOff = durationStats(off, true);
        if ((K & 0x62) == 0x22)
            return encodePulseList();
        // A part spends its first pair on the lead, so a part of one pair has nothing left for the
        // bit string. This fails the whole list, not just this code.
        if (nOnce == 1 || nRep == 1) {
            stop = true;
            return false;
        }
        return (K & 0x08) ? encodeTwoParts() : encodeOnePart();
    } catch (const Failed &) {
        return false;
    }
}

bool ProntoConverter::readProntoHeader(std::int64_t codeOffset, std::int32_t pairs, bool &preset)
{
    const std::int32_t type = word(codeOffset);
    if (type == kRc5 || type == kRc5x || type == kRc6) {
        presetType = type;
        firstValue = word(codeOffset + 8);
        secondValue = word(codeOffset + 10);
        hasThird = word(codeOffset + 4) + word(codeOffset + 6) > 1;
        thirdValue = hasThird ? word(codeOffset + 12) : 0;
        preset = true;
        return true;
    }
    if (type == kLearned)
        K = 0x42;
    else if (type == kUnmodulated)
        K = 0x22;
    else
        return false;
    const std::int32_t frequency = word(codeOffset + 2);
    nOnce = word(codeOffset + 4);
    nRep = word(codeOffset + 6);
    // Rejects codes of fewer than two pairs in total and counts that disagree with the size. As
    // stop stays false, the list goes on with its next action.
    if ((nOnce == 0 && nRep <= 1) || (nOnce == 1 && nRep == 0) || nOnce + nRep != pairs)
        return false;
    if (frequency == 0)
        return false;
    // A frequency word of 109 gives F of about 37.8 kHz and T of about 26.5 microseconds. The on
    // and off values read below are counts of such periods.
    F = static_cast<float>(1.0 / (frequency * kFrequencyUnit));
    T = static_cast<float>(1.0 / static_cast<double>(F));
    on.assign(static_cast<std::size_t>(pairs), 0);
    off.assign(static_cast<std::size_t>(pairs), 0);
    for (std::int32_t i = 0; i < pairs; ++i) {
        on[static_cast<std::size_t>(i)] = word(codeOffset + 8 + 4LL * i);
        off[static_cast<std::size_t>(i)] = word(codeOffset + 10 + 4LL * i);
    }
    return true;
}

void ProntoConverter::encodePreset()
{
    K = 0x42;
    N2 = 0;
    carrier = 55;
    B = 0;
    P = 7;
    const bool rc6 = presetType == kRc6;
    const std::uint8_t rc5Lead[] = {0x06, 0xF2, 0x06, 0xF2};
    const std::uint8_t rc6Lead[] = {0x14, 0x1E, 0x06, 0x40, 0x95};
    if (rc6) {
        U = 848;
        std::copy(std::begin(rc6Lead), std::end(rc6Lead), m_code.begin() + P);
        B = 5;
        P = 12;
        A = 0xC0;
        M = 3;
    } else {
        // Presets skip finishCode, so U is set in ticks at once: 1778 ticks are 889 microseconds.
        U = 1778;
        std::copy(std::begin(rc5Lead), std::end(rc5Lead), m_code.begin() + P);
        B = 4;
        P = 11;
        // The top three bits of this byte are already filled with 101, so the first cell goes to
        // bit 4.
        A = 0xA0;
        M = 4;
    }
    codeAt(P) = A;
    encodeBiphaseField(firstValue, rc6 ? 8 : 5, rc6);
    encodeBiphaseField(secondValue, rc6 ? 8 : 6, rc6);
    if (hasThird)
        encodeBiphaseField(thirdValue, rc6 ? 8 : 6, rc6);
    // The trailer's first byte depends on whether the frame ended on a mark.
    const std::uint8_t *trailer;
    static const std::uint8_t afterMark[] = {0x02, 0xB8, 0x18};
    static const std::uint8_t afterSpace[] = {0x02, 0xBF, 0x0A};
    // An RC5 frame of two values leaves a single cell in this byte. A last bit of 1 makes it 0x80
    // and the byte is kept; a last bit of 0 leaves it zero and the trailer overwrites it.
    if (codeAt(P) != 0) {
        ++P;
        ++B;
        trailer = afterMark;
    } else {
        trailer = afterSpace;
    }
    for (int i = 0; i < 3; ++i)
        codeAt(P++) = trailer[i];
    for (int i = 0; i < 3; ++i)
        codeAt(P++) = 0xFF;
    for (std::int32_t p = P; p < kCodeSize; ++p)
        m_code[static_cast<std::size_t>(p)] = 0x20;
    // The length covers the lead and the bit bytes, not the trailer or the 0xFF bytes.
    N1 = B;
}

// Sends the highest bit first, two cells per bit: 1 becomes space, mark and 0 becomes mark, space.
// Inverting the value swaps the two for RC6.
void ProntoConverter::encodeBiphaseField(std::int32_t value, int bits, bool inverted)
{
    if (inverted)
        value = ~value;
    for (int b = bits - 1; b >= 0; --b) {
        const bool one = (value >> b) & 1;
        writeCell(!one);
        writeCell(one);
    }
}

void ProntoConverter::writeCell(bool one)
{
    if (one)
        A = static_cast<std::uint8_t>(A | (1u << M));
    codeAt(P) = A;
    if (--M < 0) {
        ++P;
        ++B;
        A = 0;
        M = 7;
    }
}

// Gives nearly equal durations one value, so that they round alike later. The difference must be
// below 3 periods: 21, 22, 24 becomes 21, 21, 24.
void ProntoConverter::mergeNearDurations(std::vector<std::int64_t> &a) const
{
    const std::int64_t n = static_cast<std::int64_t>(a.size());
    for (std::int64_t i = 0; i < n; ++i)
        for (std::int64_t j = i + 1; j <= n - 1 - i; ++j)
            if (std::llabs(a[static_cast<std::size_t>(i)] - a[static_cast<std::size_t>(j)]) < 3)
                a[static_cast<std::size_t>(j)] = a[static_cast<std::size_t>(i)];
}

// Returns the smallest duration and, for spaces, also splits the pairs at gaps longer than 32 ms,
// about 1210 periods at 37.8 kHz. With no such gap, or one gap when both header counts are set,
// all pairs form one part.
std::int64_t ProntoConverter::durationStats(std::vector<std::int64_t> &a, bool spaces)
{
    const std::int64_t least = a.empty() ? 0 : *std::min_element(a.begin(), a.end());
    if (!spaces)
        return least;
    const std::int64_t threshold = roundEven(static_cast<double>(F) * kLongGap);
    std::vector<std::int32_t> gaps;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] > threshold)
            gaps.push_back(static_cast<std::int32_t>(i));
    S = false;
    if (gaps.empty() || (gaps.size() == 1 && nOnce != 0 && nRep != 0)) {
        nOnce += nRep;
        nRep = 0;
    } else if (gaps.size() == 1) {
        // One gap: the repeat part sends the same pairs again.
        if (nOnce == 0)
            nOnce = nRep;
        else
            nRep = nOnce;
        K |= 0x08;
        S = true;
    } else {
        K |= 0x08;
        // Each part ends with its gap: gaps at pairs 33 and 67 give two parts of 34 pairs. Pairs
        // after the second gap are not used.
        nOnce = gaps[0] + 1;
        nRep = gaps[1] + 1 - nOnce;
    }
    return least;
}

bool ProntoConverter::encodeOnePart()
{
    N1 = N2 = 0;
    I = 0;
    P = 7;
    B = 0;
    R = nOnce != 0 ? nOnce : nRep;
    encodePart(3, N1);
    finishCode();
    return true;
}

bool ProntoConverter::encodeTwoParts()
{
    N1 = N2 = 0;
    I = 0;
    P = 7;
    B = 0;
    R = nOnce;
    encodePart(1, N1);
    B = 0;
    R = nRep;
    // Without this the second part would start after the pairs of the first, where a repeated part
    // has none of its own.
    if (S)
        I = 0;
    encodePart(1, N2);
    // The bit is set unless the first part is more than twice as long: 12 and 6 set it, 13 and 6
    // do not.
    if (!(N1 / 2.0 > N2))
        K |= 0x04;
    finishCode();
    return true;
}

void ProntoConverter::encodePart(int repetitions, std::int32_t &partLength)
{
    encodeLeadMark();
    encodeLeadSpace();
    A = 0;
    partLength = encodeBitString(repetitions);
    // The bit string leaves out the last space and ends one past its pair; stepping back lets
    // encodeGap write that space.
    I -= 1;
    // D is false when the last byte is only partly filled; it still counts and has to be stepped
    // over.
    if (!D) {
        P += 1;
        partLength = B + 1;
    }
    encodeGap();
}

void ProntoConverter::addCost(std::int32_t cost)
{
    C += cost;
    if (C >= kMaxCost)
        throw Failed{};
}

std::int32_t ProntoConverter::durationCost(double n) const
{
    return static_cast<float>(static_cast<double>(T) * n) < kCheapDuration ? 1 : 3;
}

std::int64_t ProntoConverter::ticks(double periods) const
{
    return roundEven(static_cast<double>(T) * periods / kTick);
}

// Each full 65536 ticks costs 3, and the rest costs as a normal duration: 150000 ticks are 2 * 3 +
// 3 = 9.
std::int32_t ProntoConverter::gapCost(std::int64_t n) const
{
    const std::int64_t t = ticks(static_cast<double>(n));
    const std::int32_t h = static_cast<std::int32_t>((t >> 16) & 0xFF);
    if (h == 0)
        return durationCost(static_cast<double>(n));
    const std::int64_t rest = t & ~static_cast<std::int64_t>(0xFF0000);
    return 3 * h + durationCost(static_cast<double>(roundEven(rest * kTick / static_cast<double>(T))));
}

void ProntoConverter::encodeLead(std::int64_t periods)
{
    if (P > 97)
        throw Failed{};
    addCost(durationCost(static_cast<double>(periods)));
    const std::int64_t t = ticks(static_cast<double>(periods));
    codeAt(P) = static_cast<std::uint8_t>((t >> 8) & 0xFF);
    codeAt(P + 1) = static_cast<std::uint8_t>(t & 0xFF);
    B += 2;
    P += 2;
}

void ProntoConverter::encodeLeadMark() { encodeLead(onAt(I)); }

void ProntoConverter::encodeLeadSpace()
{
    encodeLead(offAt(I));
    R -= 1;
    I += 1;
}

// A mark stores its byte at once, while spaces reach the code area only when they complete a byte.
// A string that ended in spaces could therefore lose them, which is why the last space is left to
// encodeGap.
void ProntoConverter::writeBit(bool one)
{
    if (P > 99)
        throw Failed{};
    if (one) {
        A = static_cast<std::uint8_t>(A | (1u << M));
        codeAt(P) = A;
        if (--M < 0) {
            M = 7;
            ++P;
            A = 0;
            ++B;
            D = true;
        } else {
            D = false;
        }
    } else {
        D = false;
        if (--M < 0) {
            M = 7;
            codeAt(P) = A;
            ++P;
            A = 0;
            ++B;
            D = true;
        }
    }
}

// Writes the remaining pairs as bits of length U, the shorter nonzero minimum: with U at 21, an on
// time of 21 is one mark bit and an off time of 64 is three space bits. A one-part code is
// repeated up to count times, as far as room and cost allow. Returns the full bytes of the part,
// lead included.
std::int32_t ProntoConverter::encodeBitString(int count)
{
    carrier = static_cast<std::int32_t>(roundEven(1.0 / (static_cast<double>(F) * kTick)));
    if (minOn == 0 && minOff == 0)
        throw Failed{};
    U = minOn == 0 ? minOff : minOff == 0 ? minOn : std::min(minOn, minOff);
    M = 7;
    const bool onePart = (K & 0x48) == 0x40;
    const std::int32_t entryI = I, entryR = R, entryP = P, entryB = B;
    // Bytes already written stay behind; the next try, the gap and the fill in finishCode
    // overwrite them.
    auto restore = [&] {
        I = entryI;
        R = entryR;
        P = entryP;
        B = entryB;
        M = 7;
        A = 0;
    };
    A = 0;
    if (count == 0)
        count = 1;
    for (;;) {
        bool again = false;
        for (int r = 1; r <= count && !again; ++r) {
            if (onePart && r > 1) {
                // Later copies carry the lead pair as bits.
                I = entryI - 1;
                R = entryR + 1;
            }
            try {
                for (std::int32_t n = R; n >= 1; --n) {
                    std::int64_t k = roundEven(static_cast<double>(onAt(I)) / static_cast<double>(U));
                    addCost(durationCost(static_cast<double>(k)));
                    for (std::int64_t b = 0; b < k; ++b)
                        writeBit(true);
                    if (!(r == count && n == 1)) {
                        const double seconds = static_cast<double>(T) * static_cast<double>(offAt(I));
                        // A long gap between two copies is shortened to 25 ms, which is 45 bits
                        // for U at 21 and 37.8 kHz.
                        if (r < count && n == 1 && seconds >= kLongGap)
                            k = roundEven(kCopyGap / (static_cast<double>(T) * static_cast<double>(U)));
                        else
                            k = roundEven(static_cast<double>(offAt(I)) / static_cast<double>(U));
                        addCost(durationCost(static_cast<double>(k)));
                        for (std::int64_t b = 0; b < k; ++b)
                            writeBit(false);
                    }
                    ++I;
                }
            } catch (const Failed &) {
                // Only an extra copy may be dropped; if the first one does not fit, the code
                // fails.
                if (!(onePart && r > 1))
                    throw;
                // Fewer copies then, counted afresh.
                count = r - 1;
                restore();
                C = 0;
                again = true;
            }
        }
        if (again)
            continue;
        // encodeGap refuses to start at 96 or beyond, so one copy is given up to make room.
        if (onePart && P >= 96 && count >= 2) {
            --count;
            restore();
            continue;
        }
        return B;
    }
}

void ProntoConverter::encodeGap()
{
    if (P >= 96)
        throw Failed{};
    std::int64_t &gap = offAt(I);
    gap -= M;
    addCost(gapCost(gap));
    const std::int64_t t = ticks(static_cast<double>(gap));
    codeAt(P) = static_cast<std::uint8_t>((t >> 16) & 0xFF);
    codeAt(P + 1) = static_cast<std::uint8_t>((t >> 8) & 0xFF);
    codeAt(P + 2) = static_cast<std::uint8_t>(t & 0xFF);
    R -= 2;
    P += 3;
    I += 1;
    // Stopping at 96 leaves room for the three 0xFF bytes that finishCode may add.
    if (P > 96)
        throw Failed{};
}

void ProntoConverter::finishCode()
{
    if (K & 0x40) {
        if (N2 == 0 && N1 != 0) {
            if (P > 97)
                throw Failed{};
            for (int i = 0; i < 3; ++i)
                codeAt(P++) = 0xFF;
        }
        // Until here U is in periods; the header holds it in ticks and has two bytes for it.
        const std::int64_t unit = ticks(static_cast<double>(U));
        if (unit >= 65536)
            throw Failed{};
        U = unit;
    }
    for (std::int32_t p = std::max(P, 0); p < kCodeSize; ++p)
        m_code[static_cast<std::size_t>(p)] = 0x20;
}

// Writes only the off times, as 16-bit tick counts from byte 2 on, so at most 49 pairs fit. A code
// that durationStats has split into parts is refused, as is one with an off time above 65535
// ticks.
bool ProntoConverter::encodePulseList()
{
    if (K & 0x08)
        return false;
    N1 = 0;
    I = 0;
    P = 2;
    for (std::int32_t pair = 0; pair < nOnce + nRep; ++pair) {
        const std::int64_t t = ticks(static_cast<double>(offAt(I)));
        if (t > 65535 || P + 1 > kCodeSize - 1)
            return false;
        codeAt(P) = static_cast<std::uint8_t>((t >> 8) & 0xFF);
        codeAt(P + 1) = static_cast<std::uint8_t>(t & 0xFF);
        P += 2;
        I += 1;
        N1 += 2;
    }
    finishCode();
    return true;
}

void ProntoConverter::WriteCodeHeader()
{
    m_code[0] = K;
    m_code[1] = static_cast<std::uint8_t>(N1);
    // The data of a modulated code starts at byte 7, that of a pulse list at byte 2, so writing
    // these fields for a pulse list would destroy its first durations.
    if (K & 0x40) {
        m_code[2] = static_cast<std::uint8_t>(N2);
        m_code[3] = static_cast<std::uint8_t>((carrier >> 8) & 0xFF);
        m_code[4] = static_cast<std::uint8_t>(carrier & 0xFF);
        m_code[5] = static_cast<std::uint8_t>((U >> 8) & 0xFF);
        m_code[6] = static_cast<std::uint8_t>(U & 0xFF);
    }
}

} // namespace modCCF
