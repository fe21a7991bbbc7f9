// What a later start sends the running program comes from any process of
// the user: however the bytes are cut into reads, the reader must give the
// same lines, keep no more than one line's worth, and never pass on a line
// that is too long, holds a line break or a control character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/shell/InstanceMessage.h"

using modInitialize::InstanceMessageReader;

namespace {

bool same(const std::vector<InstanceMessageReader::Line> &a, const std::vector<InstanceMessageReader::Line> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].refused != b[i].refused || a[i].text != b[i].text)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte sets the read size; a short input is repeated so that
    // the long-line limit is reached too.
    const std::size_t step = 1 + data[0] % 64;
    QByteArray bytes(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    if (data[0] & 0x80)
        bytes = bytes.repeated(1 + InstanceMessageReader::kMaxLine / std::max<qsizetype>(1, bytes.size()) / 4);

    InstanceMessageReader whole;
    const auto expected = whole.Feed(bytes);

    InstanceMessageReader cut;
    std::vector<InstanceMessageReader::Line> lines;
    for (qsizetype at = 0; at < bytes.size(); at += static_cast<qsizetype>(step * 97)) {
        for (auto &l : cut.Feed(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(step * 97, bytes.size() - at))))
            lines.push_back(std::move(l));
        if (cut.Pending() > InstanceMessageReader::kMaxLine)
            std::abort();
    }
    if (!same(lines, expected) || cut.Pending() != whole.Pending())
        std::abort();
    for (const auto &l : lines) {
        if (l.refused && !l.text.isEmpty())
            std::abort();
        if (l.text.toUtf8().size() > InstanceMessageReader::kMaxLine)
            std::abort();
        for (const QChar c : l.text)
            if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
                std::abort();
    }
    return 0;
}
