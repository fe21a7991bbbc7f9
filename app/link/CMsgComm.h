#pragma once
// The fixed texts of the transfer wizards: page texts of both models,
// success texts by kind of transfer and the text of every result code.
#include <QString>

#include <array>
#include <cstdint>

class CMsgComm {
public:
    CMsgComm();

    QString GetSarvelScreenMsg(std::int32_t n) const;
    QString GetScreenMsg(std::int32_t n) const;
    QString GetSuccessMsg(std::int32_t kind) const;
    QString ErrorDescription(std::int32_t code) const;

private:
    std::array<QString, 13> m_lunet;
    std::array<QString, 13> m_sarvel;
};
