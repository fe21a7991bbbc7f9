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
// The 16-bit count of record 1 numbers at most this many records: no
// palette or component file can hold more.
inline constexpr std::int32_t kMaxRecords = 32767;
// Error numbers: a file that is not of its layout, and a file whose count
// cannot take the records an operation would add.
inline constexpr std::int32_t kNotARecordFile = 321;
inline constexpr std::int32_t kRecordFileFull = 322;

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
// read, and (kNotARecordFile, nothing read) when it is no regular file or
// not of the layout: shorter than one record, more records than a count
// can number, or a code length outside 0 to 100.
std::vector<PaletteRecord> ReadPaletteFile(const QString &path);
std::vector<BCIRecord> ReadBciFile(const QString &path);
// The records of a file's bytes as ReadPaletteFile and ReadBciFile take
// them; none, and why not in problem (naming the file at path), when the
// bytes are not of the layout.
std::vector<PaletteRecord> ParsePaletteRecords(const QByteArray &bytes, const QString &path, QString &problem);
std::vector<BCIRecord> ParseBciRecords(const QByteArray &bytes, const QString &path, QString &problem);
// The reason given for a file not of the palette (or component file) layout.
QString NotOfLayout(const QString &path, bool palette, const QString &why);
// How many of the records count (see Counted); damaged when the count is
// below the last record holding anything.
std::size_t CountedRecords(const std::vector<PaletteRecord> &records, bool &damaged);
std::size_t CountedRecords(const std::vector<BCIRecord> &records, bool &damaged);
// Empty when the file reads as a palette (or converted file), else why not.
QString PaletteFileProblem(const QString &path);

// The records that count: 1 to the count of record 1 as far as the file
// holds them. A count below the last record holding anything is damage:
// the records beyond it are kept and the user is told once.
std::vector<PaletteRecord> CountedPaletteRecords(const QString &path);
std::vector<BCIRecord> CountedBciRecords(const QString &path);
// The same for records already read from path.
std::vector<PaletteRecord> Counted(std::vector<PaletteRecord> records, const QString &path);
std::vector<BCIRecord> Counted(std::vector<BCIRecord> records, const QString &path);
// Raises kRecordFileFull when a file of that many records cannot carry its
// count, before anything is written.
void RequireCountable(std::size_t records, const QString &path);

// Raises unless path names a regular file or nothing: opening a pipe or a
// device would wait for ever.
void RequireRegularFile(const QString &path);
// The whole file, or nothing for a missing one; raises when it is no
// regular file, larger than maxBytes or cannot be read.
QByteArray ReadWholeFile(const QString &path, qint64 maxBytes);

// A name read from a file, fit to make a file name or a list line: without
// NUL and other control characters. May be empty.
QString CleanName(const QString &name);
// Replaces the file with these records. The new content goes to a
// temporary file beside it that then takes the file's place, so a failed
// write leaves the old file whole. Raises on failure.
void WritePaletteFile(const QString &path, const std::vector<PaletteRecord> &records);
void WriteBciFile(const QString &path, const std::vector<BCIRecord> &records);

// The file-name stem of a brand's component file: without control
// characters, trimmed, blanks as "_", without "@&*,;", only what follows
// the last "/", at most 8 characters.
QString BrandFileStem(const QString &brand);
// The brand's component file in the Varnet folder.
QString ComponentFileName(const QString &brand);

} // namespace modVarnet
