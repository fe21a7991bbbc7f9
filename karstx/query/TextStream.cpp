/*
 * Gives buffered reading and writing of files through a descriptor, turning wide text into
 * Windows-1252 bytes and back. Public operations that touch the buffer or file position take the
 * stream's mutex through StreamGuard and then call the helpers ending in Locked, which expect it
 * to be taken already. One buffer serves both directions: while STREAM_READING is set, count is
 * the unread bytes from current on; while STREAM_WRITING is set, it is the bytes waiting from the
 * start of the buffer. Going from reading to writing is handled inside, but after writing a flush
 * or seek must come before the next read.
 */
#include "karstx/query/TextStream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "karstx/core/base/KarstPlatform.h"

namespace karstx::query {

namespace {

// Bytes 0x80 to 0x9F of Windows-1252; the five bytes the code page leaves
// free stand for the control characters of the same number.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Takes the stream's mutex for one operation; an operation whose wait
// fails goes on without it.
class StreamGuard {
public:
    explicit StreamGuard(TextStream *s) : mutex_(s ? s->mutex : nullptr)
    {
        // Without a mutex held_ stays false, so the destructor releases only what was really
        // taken.
        held_ = mutex_ && WaitSemaphoreMutex(mutex_, kSemaphoreTimeoutMs) == 0;
    }
    ~StreamGuard()
    {
        if (held_)
            ReleaseSemaphoreMutex(mutex_);
    }
    StreamGuard(const StreamGuard &) = delete;
    StreamGuard &operator=(const StreamGuard &) = delete;

private:
    SemaphoreMutex *mutex_;
    bool held_ = false;
};

void ensureBuffer(TextStream *s)
{
    // A buffer already in place is left alone, since it may hold unread or unwritten bytes.
    if (s->buffer)
        return;
    s->buffer = new (std::nothrow) unsigned char[kStreamBufferSize];
    if (s->buffer) {
        s->bufferSize = static_cast<std::int32_t>(kStreamBufferSize);
        s->state |= STREAM_OWN_BUFFER;
    } else {
        // When memory is short, the small array inside the stream serves instead.
        // STREAM_OWN_BUFFER stays clear, which keeps CloseStream from deleting it.
        s->buffer = s->inner;
        s->bufferSize = static_cast<std::int32_t>(sizeof s->inner);
    }
    s->current = s->buffer;
    s->count = 0;
}

// Writes all bytes, retrying short writes; false on a failure.
bool writeAll(int fd, const unsigned char *bytes, std::size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, bytes, n);
        if (w < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure too; retrying it could loop forever.
        if (w <= 0)
            return false;
        bytes += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// The buffered bytes to the file: 0, or -1 with the error mark.
std::int32_t flushLocked(TextStream *s)
{
    // A stream that is reading keeps its read-ahead bytes here; dropReadAhead deals with those.
    if (!(s->state & STREAM_WRITING)) {
        return 0;
    }
    std::int32_t rc = 0;
    if (s->count > 0) {
        // Reads or seeks may have moved the position since the last write, so appending finds the
        // end anew each time.
        if (s->mode & STREAM_APPEND)
            ::lseek(s->file, 0, SEEK_END);
        if (!writeAll(s->file, s->buffer, static_cast<std::size_t>(s->count))) {
            s->state |= STREAM_ERROR;
            rc = -1;
        }
    }
    // Runs after a failed write as well: the waiting bytes are given up, and the error mark makes
    // writeBytesLocked refuse further writes.
    s->state &= ~STREAM_WRITING;
    s->current = s->buffer;
    s->count = 0;
    return rc;
}

// Gives back the bytes read ahead, so that the file position is the
// stream's own.
void dropReadAhead(TextStream *s)
{
    // The file stands after everything read, not after what the caller took. With 10 bytes read
    // and 3 taken, count is 7 and the file moves back to 3.
    if ((s->state & STREAM_READING) && s->count > 0)
        ::lseek(s->file, -static_cast<off_t>(s->count), SEEK_CUR);
    s->state &= ~STREAM_READING;
    s->current = s->buffer;
    s->count = 0;
}

std::int32_t readByteLocked(TextStream *s)
{
    if (!(s->state & STREAM_READ))
        return -1;
    if (s->state & STREAM_WRITING) {
        // Bytes written since the last flush or seek stand in the way.
        s->state |= STREAM_ERROR;
        return -1;
    }
    ensureBuffer(s);
    if (s->count <= 0) {
        ssize_t n;
        do
            n = ::read(s->file, s->buffer, static_cast<std::size_t>(s->bufferSize));
        while (n < 0 && errno == EINTR);
        s->current = s->buffer;
        s->count = 0;
        if (n <= 0) {
            // STREAM_EOF is not tested on entry, so a later call asks the file again.
            s->state |= n == 0 ? STREAM_EOF : STREAM_ERROR;
            s->state &= ~STREAM_READING;
            return -1;
        }
        s->count = static_cast<std::int32_t>(n);
        s->state |= STREAM_READING;
    }
    --s->count;
    // Bytes come back as 0 to 255, which keeps them apart from -1.
    return *s->current++;
}

// Bytes into the buffer, full buffers to the file; the bytes taken.
std::size_t writeBytesLocked(TextStream *s, const unsigned char *bytes, std::size_t n)
{
    if (!(s->state & STREAM_WRITE) || (s->state & STREAM_ERROR))
        return 0;
    ensureBuffer(s);
    // Without this the new bytes would land after the read-ahead instead of at the stream's own
    // position.
    if (s->state & STREAM_READING)
        dropReadAhead(s);
    s->state |= STREAM_WRITING;
    std::size_t done = 0;
    const auto size = static_cast<std::size_t>(s->bufferSize);
    if (n >= size) {
        // Large blocks go straight to the file in whole buffers.
        if (flushLocked(s) != 0)
            return 0;
        // Whole buffers only: with a buffer of 1000, a block of 2500 sends 2000 directly and
        // leaves 500 for the loop below.
        std::size_t direct = n / size * size;
        if (s->mode & STREAM_APPEND)
            ::lseek(s->file, 0, SEEK_END);
        if (!writeAll(s->file, bytes, direct)) {
            s->state |= STREAM_ERROR;
            return 0;
        }
        done = direct;
        // flushLocked cleared the mark, and without it the bytes buffered next would never be
        // flushed.
        s->state |= STREAM_WRITING;
    }
    while (done < n) {
        auto room = static_cast<std::size_t>(s->bufferSize - s->count);
        std::size_t take = std::min(room, n - done);
        std::memcpy(s->buffer + s->count, bytes + done, take);
        s->count += static_cast<std::int32_t>(take);
        done += take;
        // Flushing as soon as the buffer is full means that room is at least 1 on each pass, so
        // the loop moves on.
        if (s->count == s->bufferSize) {
            if (flushLocked(s) != 0)
                return done - take;
            s->state |= STREAM_WRITING;
        }
    }
    return done;
}

} // namespace

// Codes below 0x80 and from 0xA0 to 0xFF are the same in both sets; others are looked up in kHigh.
// 0x20AC is entry 0 and gives 0x80, while a wide 0x80 is not in the table and is refused.
bool WideToCodePage(char16_t c, unsigned char *out)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        *out = static_cast<unsigned char>(c);
        return true;
    }
    for (unsigned k = 0; k < 32; ++k)
        if (kHigh[k] == c) {
            *out = static_cast<unsigned char>(0x80 + k);
            return true;
        }
    return false;
}

// Every byte has a character, so this direction cannot fail: 0x85 takes entry 5, 0x2026.
char16_t CodePageToWide(unsigned char b)
{
    return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<char16_t>(b);
}

// Appends to out. At the first character without a byte it stops and puts its index in bad; out
// then keeps the bytes converted before it.
bool TextToCodePage(const char16_t *text, std::size_t length, std::string &out, std::size_t *bad)
{
    out.reserve(out.size() + length);
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char b = 0;
        if (!WideToCodePage(text[i], &b)) {
            if (bad)
                *bad = i;
            return false;
        }
        out.push_back(static_cast<char>(b));
    }
    return true;
}

std::u16string CodePageToText(const unsigned char *bytes, std::size_t length)
{
    std::u16string text(length, u'\0');
    for (std::size_t i = 0; i < length; ++i)
        text[i] = CodePageToWide(bytes[i]);
    return text;
}

// The mode is r, w or a, then at most one "+" and one of "b" or "t" in either order. Reading the
// mode ends quietly at anything else, but an unknown first letter gives null.
TextStream *OpenStream(const char16_t *path, const char16_t *mode, std::int32_t share)
{
    if (!path || !mode)
        return nullptr;
    std::uint32_t state = 0, bits = 0;
    int flags = 0;
    switch (mode[0]) {
    case u'r': state = STREAM_READ; flags = kOpenRead; break;
    case u'w': state = STREAM_WRITE; flags = kOpenWrite | kOpenCreate | kOpenTruncate; break;
    case u'a': state = STREAM_WRITE; flags = kOpenWrite | kOpenCreate; bits = STREAM_APPEND; break;
    default: return nullptr;
    }
    bool plus = false, kind = false;
    for (const char16_t *p = mode + 1; *p; ++p) {
        if (*p == u'+' && !plus) {
            plus = true;
            state |= STREAM_READ | STREAM_WRITE | STREAM_UPDATE;
            // Replaces just the access kind in the low two bits, so "w+" still creates and empties
            // the file.
            flags = (flags & ~3) | kOpenReadWrite;
        } else if ((*p == u'b' || *p == u't') && !kind) {
            kind = true;
            if (*p == u't')
                bits |= STREAM_TEXT;
        } else {
            break;
        }
    }
    int error = 0;
    int fd = OpenFileHandle(path, flags, share, &error);
    if (fd < 0)
        return nullptr;
    auto *s = new (std::nothrow) TextStream;
    if (!s) {
        // No stream exists yet to own the descriptor, so it is closed here.
        CloseFileHandle(fd);
        return nullptr;
    }
    s->file = fd;
    s->state = state;
    s->mode = bits;
    s->mutex = CreateSemaphoreMutex();
    return s;
}

std::int32_t CloseStream(TextStream *s)
{
    if (!s)
        return -1;
    {
        // The inner block makes the guard let go of the mutex before the mutex is closed and the
        // stream deleted.
        StreamGuard g(s);
        flushLocked(s);
        if (s->state & STREAM_OWN_BUFFER)
            delete[] s->buffer;
        s->buffer = nullptr;
        if (s->file >= 0)
            CloseFileHandle(s->file);
        s->file = -1;
    }
    CloseSemaphoreMutex(s->mutex);
    delete s;
    return 0;
}

std::int32_t ReadStreamByte(TextStream *s)
{
    if (!s)
        return -1;
    StreamGuard g(s);
    return readByteLocked(s);
}

// Keeps the line feed and cuts at n - 1 characters; the rest comes with the next call. With n = 5,
// "abcdef" gives "abcd" and then "ef". Null means that nothing was read, which is also the result
// when n is 1.
char16_t *ReadStreamLine(char16_t *buffer, std::int32_t n, TextStream *s)
{
    if (!s || !buffer || n < 1)
        return nullptr;
    StreamGuard g(s);
    std::int32_t k = 0;
    while (k < n - 1) {
        std::int32_t c = readByteLocked(s);
        if (c < 0)
            break;
        buffer[k++] = CodePageToWide(static_cast<unsigned char>(c));
        if (c == '\n')
            break;
    }
    buffer[k] = 0;
    return k ? buffer : nullptr;
}

// Appends to line without clearing it, so a caller reusing the string must empty it first. An
// empty line still gives true because its line feed was read; false means that no byte came.
bool ReadStreamWholeLine(TextStream *s, std::u16string &line)
{
    if (!s)
        return false;
    StreamGuard g(s);
    bool any = false;
    for (;;) {
        std::int32_t c = readByteLocked(s);
        if (c < 0)
            break;
        any = true;
        line.push_back(CodePageToWide(static_cast<unsigned char>(c)));
        if (c == '\n')
            break;
    }
    return any;
}

// Gives back the character written, or -1, also for a character the code page lacks.
std::int32_t WriteStreamChar(char16_t c, TextStream *s)
{
    unsigned char b = 0;
    if (!s || !WideToCodePage(c, &b))
        return -1;
    StreamGuard g(s);
    return writeBytesLocked(s, &b, 1) == 1 ? c : -1;
}

std::int32_t WriteStreamText(const char16_t *text, TextStream *s)
{
    if (!s || !text)
        return -1;
    std::string bytes;
    // The whole text is converted before anything is written, so one character without a byte
    // leaves the stream untouched.
    if (!TextToCodePage(text, WideLength(text), bytes))
        return -1;
    StreamGuard g(s);
    return writeBytesLocked(s, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()) == bytes.size()
               ? 0
               : -1;
}

std::int32_t WriteStreamText(const std::u16string &text, TextStream *s)
{
    // A text holding a zero is written whole.
    if (!s)
        return -1;
    std::string bytes;
    if (!TextToCodePage(text.data(), text.size(), bytes))
        return -1;
    StreamGuard g(s);
    return writeBytesLocked(s, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()) == bytes.size()
               ? 0
               : -1;
}

std::size_t ReadStreamBlock(void *buffer, std::size_t itemSize, std::size_t itemCount, TextStream *s)
{
    if (!s || !buffer || itemSize == 0 || itemCount == 0)
        return 0;
    StreamGuard g(s);
    auto *out = static_cast<unsigned char *>(buffer);
    std::size_t total = itemSize * itemCount, done = 0;
    while (done < total) {
        // Takes all it can from the buffer in one copy. Once that is empty, readByteLocked below
        // refills it and hands over one byte, and the next pass copies on from here.
        if (s->count > 0 && (s->state & STREAM_READING)) {
            std::size_t take = std::min(static_cast<std::size_t>(s->count), total - done);
            std::memcpy(out + done, s->current, take);
            s->current += take;
            s->count -= static_cast<std::int32_t>(take);
            done += take;
            continue;
        }
        std::int32_t c = readByteLocked(s);
        if (c < 0)
            break;
        out[done++] = static_cast<unsigned char>(c);
    }
    // Counts whole items only: 10 bytes with an itemSize of 4 give 2, though the last 2 bytes are
    // in the buffer and have been consumed.
    return done / itemSize;
}

std::size_t WriteStreamBlock(const void *buffer, std::size_t itemSize, std::size_t itemCount, TextStream *s)
{
    if (!s || !buffer || itemSize == 0 || itemCount == 0)
        return 0;
    StreamGuard g(s);
    return writeBytesLocked(s, static_cast<const unsigned char *>(buffer), itemSize * itemCount) / itemSize;
}

std::int32_t SeekStream(TextStream *s, std::int64_t offset, std::int32_t origin)
{
    if (!s || origin < 0 || origin > 2)
        return -1;
    StreamGuard g(s);
    // Waiting bytes belong at the old position, so they are written before the move. The
    // read-ahead is given back next, because an offset from the current position (origin 1) must
    // count from the stream's place, not the file's.
    std::int32_t rc = flushLocked(s);
    dropReadAhead(s);
    s->state &= ~STREAM_EOF;
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (::lseek(s->file, static_cast<off_t>(offset), whence[origin]) < 0)
        return -1;
    // Gives the flush result: -1 here means that the move went through but earlier bytes were not
    // written.
    return rc;
}

std::int64_t TellStream(TextStream *s)
{
    if (!s)
        return -1;
    StreamGuard g(s);
    off_t at = ::lseek(s->file, 0, SEEK_CUR);
    if (at < 0)
        return -1;
    // The file is ahead by the unread bytes: at 10 with 3 unread, the stream stands at 7.
    if (s->state & STREAM_READING)
        return at - s->count;
    if (s->state & STREAM_WRITING) {
        if (s->mode & STREAM_APPEND) {
            // Appended bytes will land at the end wherever the file stands now: an end of 100 with
            // 5 bytes waiting gives 105. The old position is then put back, so that asking changes
            // nothing.
            off_t end = ::lseek(s->file, 0, SEEK_END);
            ::lseek(s->file, at, SEEK_SET);
            return (end < 0 ? at : end) + s->count;
        }
        return at + s->count;
    }
    return at;
}

// Also ends the writing state, which lets a stream opened with "+" read next.
std::int32_t FlushStream(TextStream *s)
{
    if (!s)
        return -1;
    StreamGuard g(s);
    return flushLocked(s);
}

// Reads the mark without taking the mutex. A null stream counts as failed.
bool StreamFailed(const TextStream *s) { return !s || (s->state & STREAM_ERROR); }

} // namespace karstx::query
