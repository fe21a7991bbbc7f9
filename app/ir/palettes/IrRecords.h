#pragma once
// The two record files of IR commands: palettes (".pal", and the converted
// CCF files ".cnv") of 165-byte PaletteRecord, and a brand's component
// command file (".bci") of 145-byte BCIRecord. Records are numbered from 1
// with no header; the first field of record 1 is the number of records,
// in later records it means nothing. Integers are 16-bit little-endian;
// text fields are fixed-width Windows-1252, padded with blanks, zero bytes
// where never written. A toggle command is two consecutive records whose
// first code bytes both have the single flag (0x02) clear.
#include "app/foundation/ByteArray.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace modVarnet {

inline constexpr int kNameWidth = 20;
inline constexpr int kCodeWidth = 100;
inline constexpr int kPaletteRecordSize = 165;
inline constexpr int kBciRecordSize = 145;
// A component file is read up to this record.
inline constexpr int kMaxBciRecords = 750;
// Bit of the first code byte set in a code that stands alone.
inline constexpr std::uint8_t kSingleFlag = 0x02;

// The fields as they lie in the file: texts are the whole width (a shorter
// text assigned is padded with blanks when written, a longer one cut), the
// code all 100 bytes.
struct PaletteRecord {
    std::int16_t Count = 0;
    QString Brand = QString(kNameWidth, QChar(0));
    QString Component = QString(kNameWidth, QChar(0));
    QString Name = QString(kNameWidth, QChar(0));
    std::int16_t Length = 0;
    ByteArray Code = ByteArray(kCodeWidth, 0);
    std::uint8_t Reserved = 0;

    // Exactly 165 bytes.
    QByteArray ToBytes() const;
    // A shorter input reads as if filled with zero bytes.
    static PaletteRecord FromBytes(QByteArrayView bytes);
    // Equal when they write the same bytes.
    bool operator==(const PaletteRecord &other) const { return ToBytes() == other.ToBytes(); }
};

struct BCIRecord {
    std::int16_t Count = 0;
    QString Component = QString(kNameWidth, QChar(0));
    QString Name = QString(kNameWidth, QChar(0));
    std::int16_t Length = 0;
    ByteArray Code = ByteArray(kCodeWidth, 0);
    std::uint8_t Reserved = 0;

    QByteArray ToBytes() const; // exactly 145 bytes
    static BCIRecord FromBytes(QByteArrayView bytes);
    bool operator==(const BCIRecord &other) const { return ToBytes() == other.ToBytes(); }
};

// A text field as a name: without blanks and zero bytes at either end.
QString RecordText(const QString &field);
// The code field after a code is assigned: the code, then blanks to 100
// bytes (a longer code is cut).
ByteArray CodeField(const ByteArray &code);
// The first length bytes of a code field (length clamped to 0..100).
ByteArray CodeOf(const ByteArray &field, std::int32_t length);
// True when the first byte has the single flag clear: one half of a toggle
// pair. An empty code is not.
bool IsToggleHalf(const ByteArray &code);

// Reads (mode 1) or writes (any other mode) record recordNumber of the
// palette at path, creating the file when it does not exist; writing past
// the end extends the file, reading past it gives zero bytes. Failures
// (a record number below 1, a file that cannot be opened, read or
// written) are raised to the caller.
void PalRecordIO(const QString &path, std::int32_t recordNumber, PaletteRecord &record, std::int16_t mode);

// Every record the file holds (a short last record filled with zero
// bytes); none for a missing or empty file. Raises when the file cannot be
// read.
std::vector<PaletteRecord> ReadPaletteFile(const QString &path);
std::vector<BCIRecord> ReadBciFile(const QString &path);
// Replaces the file with these records. The new content goes to a
// temporary file beside it that then takes the file's place, so a failed
// write leaves the old file whole. Raises on failure.
void WritePaletteFile(const QString &path, const std::vector<PaletteRecord> &records);
void WriteBciFile(const QString &path, const std::vector<BCIRecord> &records);

// The file-name stem of a brand's component file: trimmed, blanks as "_",
// without "@&*,;", only what follows the last "/", at most 8 characters.
QString BrandFileStem(const QString &brand);
// The brand's component file in the Varnet folder.
QString ComponentFileName(const QString &brand);

} // namespace modVarnet
