/*
 * Feed cuts the incoming bytes at line feeds, keeps the unfinished tail in m_Pending for the next
 * call and passes each completed line through lineOf, which checks and decodes it.
 */
#include "app/shell/InstanceMessage.h"

namespace modInitialize {

namespace {

InstanceMessageReader::Line lineOf(QByteArray bytes)
{
    // Has to come before the control check: 0x0D is below 0x20, so a line ending in CR LF would
    // otherwise be refused.
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            return {{}, true};
    QString text = QString::fromUtf8(bytes);
    // Bytes that are no UTF-8 name no file the sender could have meant.
    if (text.contains(QChar::ReplacementCharacter) && !bytes.contains("\xEF\xBF\xBD"))
        return {{}, true};
    return {std::move(text), false};
}

} // namespace

std::vector<InstanceMessageReader::Line> InstanceMessageReader::Feed(QByteArrayView bytes)
{
    std::vector<Line> lines;
    while (!bytes.isEmpty()) {
        const qsizetype end = bytes.indexOf('\n');
        const QByteArrayView part = end < 0 ? bytes : bytes.first(end);
        bytes = end < 0 ? QByteArrayView() : bytes.sliced(end + 1);
        if (m_Skipping) {
            if (end >= 0)
                m_Skipping = false;
            continue;
        }
        // The line feed is not counted, so a line of exactly kMaxLine bytes still passes.
        if (m_Pending.size() + part.size() > kMaxLine) {
            m_Pending.clear();
            lines.push_back({{}, true});
            // If the line feed came in this same read, the line is already over and nothing
            // remains to skip.
            m_Skipping = end < 0;
            continue;
        }
        m_Pending.append(part);
        if (end < 0)
            break;
        lines.push_back(lineOf(std::exchange(m_Pending, QByteArray())));
    }
    return lines;
}

} // namespace modInitialize
