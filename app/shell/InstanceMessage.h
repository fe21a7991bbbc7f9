#pragma once
// What a later start of the program sends the running one: its command line
// as one UTF-8 line ending in a line feed. The reader takes every complete
// line out of whatever arrived, however the bytes were cut into reads; the
// server and the fuzz harness share it.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace modInitialize {

class InstanceMessageReader {
public:
    // Longer than any command line a start hands over; a longer line is
    // refused whole, never cut.
    static constexpr qsizetype kMaxLine = 64 * 1024;

    struct Line {
        QString text;
        // Too long, or holding a NUL or a character of no text.
        bool refused = false;
    };

    // Adds the bytes read and returns the lines they completed, in order. A
    // carriage return before the line feed is dropped. Nothing of a refused
    // line is kept: the reader skips to its end.
    std::vector<Line> Feed(QByteArrayView bytes);

    // Bytes kept of the line still incomplete (never above kMaxLine).
    qsizetype Pending() const { return m_Pending.size(); }

private:
    QByteArray m_Pending;
    // Inside a line already refused as too long.
    bool m_Skipping = false;
};

} // namespace modInitialize
