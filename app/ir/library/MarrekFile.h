#pragma once
// The Marrek module file (".mrk"): the X10 modules and scenes of one Marrek
// IR-to-X10 interface, as 46-byte records numbered from 1. Record 1 is at
// once the header (item count and version) and the first item. Every access
// opens the file, moves one record and closes it again; nothing stays open.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace orvo::ir {

// Record kinds.
namespace x10kind {
inline constexpr std::uint8_t LightScene = 1;
inline constexpr std::uint8_t ShutterScene = 2;
inline constexpr std::uint8_t Module = 6; // a module of no listed kind
inline constexpr std::uint8_t Lamp = 7;
inline constexpr std::uint8_t Appliance = 8;
inline constexpr std::uint8_t Shutter = 9;
inline constexpr std::uint8_t Temperature = 10;
} // namespace x10kind

inline bool IsX10Scene(std::int32_t kind) { return kind == x10kind::LightScene || kind == x10kind::ShutterScene; }
inline bool IsX10Module(std::int32_t kind) { return kind >= x10kind::Module && kind <= x10kind::Temperature; }
// A module of this kind may be a member of a scene of that kind.
inline bool FitsX10Scene(std::int32_t moduleKind, std::int32_t sceneKind)
{
    return ((moduleKind == x10kind::Lamp || moduleKind == x10kind::Appliance) && sceneKind == x10kind::LightScene) ||
           (moduleKind == x10kind::Shutter && sceneKind == x10kind::ShutterScene);
}

// The text without blanks at either end (only blanks: other characters,
// zero bytes too, stay).
QString TrimBlanks(const QString &text);

struct X10Rec {
    static constexpr int kSize = 46;
    static constexpr int kNameWidth = 20;
    static constexpr std::int32_t kVersion = 450;

    std::int16_t Count = 0;
    std::uint8_t Kind = 0;
    std::uint8_t SceneNumber = 0;
    std::uint8_t House = 0; // 0..15 for A..P
    std::uint8_t Unit = 0;  // 0..15 for 1..16
    std::array<std::uint8_t, 4> Member{};
    std::array<std::uint8_t, 4> Level{};
    // Always 20 characters once read; a shorter text is padded with blanks
    // when written. A name never written is 20 zero bytes.
    QString Name = QString(kNameWidth, QChar(0));
    std::int32_t Version = 0;
    std::int32_t Reserved1 = 0;
    std::int32_t Reserved2 = 0;

    // The record as the 46 bytes of the file, and back; bytes past the end
    // of a short buffer leave the fields as they are.
    QByteArray ToBytes() const;
    void FromBytes(const QByteArray &bytes);
    // A blank-padded (or cut) 20-character name.
    static QString PadName(const QString &name);
    // Member(scene) and Level(scene), scene 1 to 4; any other number raises
    // "Subscript out of range" to the caller.
    std::uint8_t &MemberOf(std::int32_t scene);
    std::uint8_t &LevelOf(std::int32_t scene);
};

// The 32-bit tag of a list item or tree node: record number (bits 0-15),
// unit (16-19), house (20-23), kind (24-27), scene number (28-31).
std::uint32_t MakeItemTag(std::int32_t record, std::int32_t unit, std::int32_t house, std::int32_t kind,
                          std::int32_t scene = 0);
inline std::int32_t TagRecord(std::uint32_t tag) { return static_cast<std::int32_t>(tag & 0xFFFF); }
inline std::int32_t TagUnit(std::uint32_t tag) { return static_cast<std::int32_t>((tag >> 16) & 0xF); }
inline std::int32_t TagHouse(std::uint32_t tag) { return static_cast<std::int32_t>((tag >> 20) & 0xF); }
inline std::int32_t TagKind(std::uint32_t tag) { return static_cast<std::int32_t>((tag >> 24) & 0xF); }
inline std::int32_t TagScene(std::uint32_t tag) { return static_cast<std::int32_t>((tag >> 28) & 0xF); }
inline std::uint32_t ParseItemTag(const QString &text) { return text.toUInt(); }

class CMarrekFile {
public:
    static constexpr std::uint8_t kRead = 1;
    static constexpr std::uint8_t kWrite = 2;

    QString Path() const { return m_path; }
    void SetPath(const QString &path) { m_path = path; }

    // Told the procedure text ("Marrek X10RecRWRecord") of every failed
    // access; the editor shows it as its unexpected-error message.
    void SetReporter(std::function<void(const QString &)> report) { m_report = std::move(report); }

    // Reads (mode 1) or writes (any other mode) record number n. A record
    // past the end of the file reads as what the caller's record held.
    // Writing record 1 stamps the version into the caller's record too.
    // False, after the report, when the file could not be used.
    bool X10RecRWRecord(std::int16_t n, X10Rec &record, std::uint8_t mode);
    X10Rec Read(std::int32_t n);
    bool Write(std::int32_t n, X10Rec &record) { return X10RecRWRecord(static_cast<std::int16_t>(n), record, kWrite); }
    // Record 1's item count (0 for an empty or missing file).
    std::int32_t Count();

    // A new empty file: one zero record with the version.
    bool CreateMrkFile();
    // Appends the item as record Count + 1 (record 1 itself in a file
    // without items) and counts it.
    bool Append(X10Rec item);
    // Removes item p, closing the gap; the file keeps its length.
    bool DeleteItem(std::int32_t p);
    // Records 1 to Count in one read (records past the end are zero).
    std::vector<X10Rec> Items();

    // Packs and sorts the file: valid scenes by house and number, then
    // valid modules by house and unit, every other record dropped. The new
    // file replaces the old one only once it is written whole; a file that
    // cannot be read is left as it is. False (after the report) on failure.
    bool SortX10File();

    // What SortX10File makes of these records (1 to Count of a file).
    static std::vector<X10Rec> Compacted(const std::vector<X10Rec> &items);

private:
    void report(const char *text) const;
    bool readAll(QByteArray &bytes) const;

    QString m_path;
    std::function<void(const QString &)> m_report;
};

} // namespace orvo::ir
