#pragma once
// The engine's buffered stream over a file handle, with a mutex of its own
// and no translation of line ends ("t" and "b" open a file alike), and the
// conversions of wide texts to and from the 8-bit code page (Windows-1252)
// that its files are written in.
#include <cstddef>
#include <cstdint>
#include <string>

#include "karstx/core/base/KarstFormat.h"
#include "karstx/core/base/KarstLocks.h"

namespace karstx::query {

// The code page. A character without a byte there gives false.
bool WideToCodePage(char16_t c, unsigned char *out);
char16_t CodePageToWide(unsigned char b);
// A whole text; false (out unchanged past the bad character's position)
// when a character has no byte in the code page, its position in bad.
bool TextToCodePage(const char16_t *text, std::size_t length, std::string &out, std::size_t *bad = nullptr);
std::u16string CodePageToText(const unsigned char *bytes, std::size_t length);

constexpr std::size_t kStreamBufferSize = 4096;

// State bits.
enum : std::uint32_t {
    STREAM_READ = 0x1,       // opened for reading
    STREAM_WRITE = 0x2,      // opened for writing
    STREAM_UPDATE = 0x4,     // "+": reading and writing
    STREAM_OWN_BUFFER = 0x8, // the buffer is the stream's allocation
    STREAM_EOF = 0x10,
    STREAM_ERROR = 0x20,
    STREAM_READING = 0x40,   // the buffer holds bytes read ahead
    STREAM_WRITING = 0x80,   // the buffer holds bytes waiting to be written
};
// Mode bits.
enum : std::uint32_t {
    STREAM_TEXT = 0x1,
    STREAM_APPEND = 0x2,
};

struct TextStream {
    int file = -1;
    unsigned char *buffer = nullptr;
    unsigned char inner[2] = {};
    unsigned char *current = nullptr;
    std::int32_t count = 0; // bytes left to read, or bytes waiting to be written
    std::int32_t bufferSize = 0;
    std::uint32_t state = 0;
    std::uint32_t mode = 0;
    SemaphoreMutex *mutex = nullptr;
};

// mode: "r", "w" or "a", then "+", "b", "t" in any order; share: 16, 32, 48
// or 64 (others may read and write as the flag allows, between processes).
TextStream *OpenStream(const char16_t *path, const char16_t *mode, std::int32_t share);
std::int32_t CloseStream(TextStream *stream);
std::int32_t ReadStreamByte(TextStream *stream);
// Bytes up to and including a line feed, at most n - 1 of them, converted
// into buffer; null when no byte could be read.
char16_t *ReadStreamLine(char16_t *buffer, std::int32_t n, TextStream *stream);
// A whole line of any length (line feed included) appended to line; false
// when no byte could be read.
bool ReadStreamWholeLine(TextStream *stream, std::u16string &line);
// The character, or -1 when it has no byte in the code page or was not written.
std::int32_t WriteStreamChar(char16_t c, TextStream *stream);
// 0 when every character was written, else -1 (nothing is written when a
// character has no byte in the code page).
std::int32_t WriteStreamText(const char16_t *text, TextStream *stream);
std::int32_t WriteStreamText(const std::u16string &text, TextStream *stream);
std::size_t ReadStreamBlock(void *buffer, std::size_t itemSize, std::size_t itemCount, TextStream *stream);
std::size_t WriteStreamBlock(const void *buffer, std::size_t itemSize, std::size_t itemCount, TextStream *stream);
std::int32_t SeekStream(TextStream *stream, std::int64_t offset, std::int32_t origin);
std::int64_t TellStream(TextStream *stream);
std::int32_t FlushStream(TextStream *stream);
bool StreamFailed(const TextStream *stream);

// Formats with the engine's formatter and writes the whole text, however
// long; the characters formatted, or -1 when they were not all written.
template <class... Args>
std::int32_t PrintStream(TextStream *stream, const char16_t *format, Args... args)
{
    std::u16string text = FormatWideString(format, args...);
    return WriteStreamText(text, stream) == 0 ? static_cast<std::int32_t>(text.size()) : -1;
}

} // namespace karstx::query
