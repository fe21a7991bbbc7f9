#pragma once
// What the four-zone editor windows show of the editing state: the active
// keypad key in the picture of the tier being edited, the active button in
// the colour of the tier (or of the Pirro screen), and the main window's
// key menu with each item enabled by the active key and the clipboard. It
// changes nothing in the project.
#include <cstdint>
#include <memory>

class QAbstractButton;
class kvBtnKey;

namespace orvo::shell {
class COrvoEnvironment;
class IKeyMenuHost;
} // namespace orvo::shell

namespace orvo::lunet {

class CLunetPrjInterface;

// A keypad key with an inactive (0), a tier-1 (1) and a tier-2 (2) picture.
class IPictureKey {
public:
    virtual ~IPictureKey() = default;
    virtual void ShowPicture(std::int16_t picture) = 0;
};

// The editors' picture key.
class BtnKeyPicture : public IPictureKey {
public:
    explicit BtnKeyPicture(kvBtnKey &key) : m_Key(key) {}
    void ShowPicture(std::int16_t picture) override;

private:
    kvBtnKey &m_Key;
};

// A button whose active state shows in two colours set together
// (Windows colour values, 0x00BBGGRR).
class IColourButton {
public:
    virtual ~IColourButton() = default;
    virtual void SetColours(std::uint32_t colour) = 0;
};

// A Qt button shown by its text colours.
class QtColourButton : public IColourButton {
public:
    explicit QtColourButton(QAbstractButton &button) : m_Button(button) {}
    void SetColours(std::uint32_t colour) override;

private:
    QAbstractButton &m_Button;
};

class CUIKeypads {
public:
    static constexpr std::uint32_t kTier1Colour = 0xFF0000; // blue
    static constexpr std::uint32_t kTier2Colour = 0x0000FF; // red
    static constexpr std::uint32_t kInactiveColour = 0;

    // The environment's four-zone editing state and the main window's menus;
    // by default the application's.
    explicit CUIKeypads(orvo::shell::COrvoEnvironment *environment = nullptr,
                        orvo::shell::IKeyMenuHost *menus = nullptr);
    ~CUIKeypads();

    void ActivateGTLKey(IPictureKey &key);
    void ActivateBtn(IColourButton &button);
    void DeactiveGTLKey(IPictureKey &key);
    void DeactiveBtn(IColourButton &button);
    // Nothing for a key that takes no commands.
    void ShowGTLMenu();

private:
    std::shared_ptr<CLunetPrjInterface> m_Model;
    orvo::shell::COrvoEnvironment *m_Environment = nullptr;
    orvo::shell::IKeyMenuHost *m_Menus = nullptr;
};

} // namespace orvo::lunet
