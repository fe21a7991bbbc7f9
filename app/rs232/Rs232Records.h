#pragma once
// The bytes of RS-232 component and palette files and of the library's text
// lists, read on Qt's core alone: what a file holds, what had to be passed
// over, and why a file is refused. CRSFileHandler turns this into
// components, log entries and messages.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace orvo::rs232 {

// The library's name rule: no blanks around, upper case, at most 20 characters.
QString FixRs232Name(const QString &name);
inline constexpr std::int32_t kMaxRs232NameLen = 20;

// The record layout.
namespace rsrecord {
inline constexpr int kSize = 178;
inline constexpr int kDataOffset = 2;
inline constexpr int kDataWidth = 100;
inline constexpr int kLengthOffset = 102;
inline constexpr int kComponentOffset = 106;
inline constexpr int kBrandOffset = 126;
inline constexpr int kCommandOffset = 146;
inline constexpr int kTextWidth = 20;
// A component keeps at most this many commands; a larger file is refused
// before it is read, so a huge file never asks for its size in memory.
inline constexpr qint64 kMaxRecords = 32767;
inline constexpr qint64 kMaxFileSize = kMaxRecords * kSize + (kSize - 1);
} // namespace rsrecord

// A text list (brands, component kinds) is at most this large.
inline constexpr qint64 kMaxRs232ListSize = 8 * 1024 * 1024;

// One record as the file holds it, names through the name rule.
struct Rs232Record {
    QString component;
    QString brand;
    QString name;
    QByteArray data; // the valid bytes; empty when the length is 0 or out of range
};

struct Rs232FileRead {
    enum class Verdict {
        Read,        // the records below
        Missing,     // no such file: no record
        Unreadable,  // it exists but cannot be opened
        NotRegular,  // a folder, a device or a pipe
        TooLarge,    // larger than kMaxFileSize
        NotOfLayout, // not a file of 178-byte records (junk, text, another format)
    };
    Verdict verdict = Verdict::Read;
    // The records in file order, one per command name (the first one stays).
    std::vector<Rs232Record> records;
    // For a refusal: why, one plain line. For a read: what was passed over,
    // one plain line each (out-of-range lengths, repeated names, a tail).
    QString reason;
    QStringList passedOver;

    bool refused() const { return verdict == Verdict::NotRegular || verdict == Verdict::TooLarge || verdict == Verdict::NotOfLayout; }
};

// The file's records; the file is only read, never changed.
Rs232FileRead ReadRs232File(const QString &path);
// The records of a file's bytes.
Rs232FileRead ParseRs232Records(const QByteArray &bytes);

// A text list's lines in the system code page, without line ends (CR, LF
// or CR LF) and with control characters (NUL included) removed. A missing
// list reads as no line; a list that is not a regular file, is too large or
// cannot be read is not read, and reason says why.
struct Rs232ListRead {
    bool ok = true;
    QString reason;
    QStringList lines;
};
Rs232ListRead ReadRs232List(const QString &path);
// The lines of a list's bytes.
QStringList Rs232ListLines(const QByteArray &bytes);

// The text without control characters.
QString WithoutControls(QString text);

} // namespace orvo::rs232
