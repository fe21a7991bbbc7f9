#pragma once
// Turns Pronto IR codes (learned, modulated or not, and the RC5, RC5x and
// RC6 presets) into the program's own IR code bytes. The converter walks the
// IR actions of one CCF action list, or one pasted code, and fills its code
// area; the last IR action that converts is the command. Standard C++ only.
#include "app/ir/ccf/CcfImage.h"

#include <array>
#include <cstdint>
#include <vector>

namespace modCCF {

class ProntoConverter {
public:
    static constexpr int kCodeSize = 100;
    using CodeArea = std::array<std::uint8_t, kCodeSize>;

    // CCF mode: action lists are read from the image (which must outlive
    // the converter); a read past its end throws CcfMalformed.
    explicit ProntoConverter(const CcfImage &image);
    // Pasted mode: the code's bytes are the one action; reads past them
    // yield 0.
    explicit ProntoConverter(std::vector<std::uint8_t> pasted);

    // True when the list (in pasted mode: the pasted code) yields a command;
    // the code area then holds it.
    bool ConvertActionList(std::int64_t listOffset = 0);
    // The type, lengths, carrier and unit into the code area.
    void WriteCodeHeader();

    const CodeArea &Code() const { return m_code; }

private:
    struct Failed {};
    // What a successful conversion leaves behind, so that a later IR action
    // of the same list that fails does not leave a mix of both.
    struct Result {
        CodeArea code{};
        std::uint8_t K = 0;
        std::int32_t N1 = 0, N2 = 0, carrier = 0, U = 0;
    };

    std::int32_t word(std::int64_t offset) const;
    bool convertOne(std::int64_t codeOffset, std::int64_t size, bool &stop);
    bool readProntoHeader(std::int64_t codeOffset, std::int32_t pairs, bool &preset);
    void encodePreset();
    void encodeBiphaseField(std::int32_t value, int bits, bool inverted);
    void writeCell(bool one);
    void mergeNearDurations(std::vector<std::int64_t> &a) const;
    std::int64_t durationStats(std::vector<std::int64_t> &a, bool spaces);
    bool encodeOnePart();
    bool encodeTwoParts();
    void encodePart(int repetitions, std::int32_t &partLength);
    void encodeLead(std::int64_t periods);
    void encodeLeadMark();
    void encodeLeadSpace();
    std::int32_t encodeBitString(int count);
    void writeBit(bool one);
    void encodeGap();
    void finishCode();
    bool encodePulseList();
    void addCost(std::int32_t cost);
    std::int32_t durationCost(double n) const;
    std::int32_t gapCost(std::int64_t n) const;
    std::int64_t ticks(double periods) const;
    std::int64_t &onAt(std::int32_t i);
    std::int64_t &offAt(std::int32_t i);
    std::uint8_t &codeAt(std::int32_t p);

    const CcfImage *m_image = nullptr;
    std::vector<std::uint8_t> m_pasted;
    bool m_pastedMode = false;

    CodeArea m_code{};
    std::int32_t P = 0, B = 0;
    int M = 7; // the bit the next bit goes to
    std::uint8_t A = 0;
    bool D = false;
    std::int32_t C = 0;
    std::uint8_t K = 0;
    std::int32_t N1 = 0, N2 = 0;
    std::int32_t carrier = 0;
    std::int64_t U = 0;
    std::int32_t I = 0, R = 0;
    bool S = false;
    float F = 0, T = 0;
    std::vector<std::int64_t> on, off;
    std::int64_t minOn = 0, minOff = 0;
    std::int32_t nOnce = 0, nRep = 0;
    std::int32_t firstValue = 0, secondValue = 0, thirdValue = 0;
    bool hasThird = false;
    std::int32_t presetType = 0;
};

} // namespace modCCF
