// The engine's buffered text stream and its code page.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "TempDir.h"
#include "karstx/core/base/KarstPlatform.h"
#include "karstx/query/TextStream.h"

namespace {

using namespace karstx;
using namespace karstx::query;

// Drives the engine's stream calls on files in a temporary directory and checks them from outside:
// the standard library's binary streams prepare the files and read back the raw bytes. A stream is
// closed before its file is examined, since written data may stay in the buffer until then. Other
// tests read back through the engine to check positions, line handling and the code page, or open
// one file several times to check sharing.
class TextStreamTest : public ::testing::Test {
protected:
    TempDir dir;

    // Widens byte by byte, which gives the right name for ASCII paths only.
    std::u16string path(const std::string &name) const
    {
        std::string p = dir.file(name);
        return std::u16string(p.begin(), p.end());
    }
    // A file that can't be opened gives an empty string, so it shows up as a failed comparison.
    std::string bytes(const std::string &name) const
    {
        // Binary mode keeps the standard library from changing line ends on Windows, which would
        // blur the test for them.
        std::ifstream in(dir.file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void write(const std::string &name, const std::string &content) const
    {
        // The temporary stream closes at the end of the statement, so the content is written out
        // before a test opens the file.
        std::ofstream(dir.file(name), std::ios::binary) << content;
    }
};

TEST_F(TextStreamTest, ModesThatOpenAndModesThatDoNot)
{
    write("f.txt", "x");
    struct Case {
        const char16_t *mode;
        const char *file;
        bool opens;
    };
    // new.txt and app.txt don't exist beforehand: w and a+ create them, while r on missing.txt
    // fails.
    const Case cases[] = {
        {u"x", "f.txt", false}, {u"", "f.txt", false},  {u"r", "missing.txt", false}, {u"r", "f.txt", true},
        {u"rt", "f.txt", true}, {u"r+b", "f.txt", true}, {u"w", "new.txt", true},     {u"a+", "app.txt", true},
        {u"rbz", "f.txt", true}, // an unknown character ends the mode
    };
    for (const Case &c : cases) {
        TextStream *s = OpenStream(path(c.file).c_str(), c.mode, kShareDenyNone);
        EXPECT_EQ(s != nullptr, c.opens) << c.file;
        if (s) {
            EXPECT_EQ(CloseStream(s), 0);
        }
    }
}

// Even with t in the mode, the text must stay two bytes, with no carriage return added.
TEST_F(TextStreamTest, LineEndsAreNeverTranslated)
{
    TextStream *s = OpenStream(path("w.txt").c_str(), u"w+t", kShareDenyBoth);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(WriteStreamText(u"a\n", s), 0);
    CloseStream(s);
    EXPECT_EQ(bytes("w.txt"), "a\n");
}

TEST_F(TextStreamTest, LinesKeepTheirEndsAndTheLastOneMayLackIt)
{
    write("l.txt", "one\r\ntwo\nlast");
    TextStream *s = OpenStream(path("l.txt").c_str(), u"rt", kShareDenyWrite);
    ASSERT_NE(s, nullptr);
    char16_t line[16];
    ASSERT_NE(ReadStreamLine(line, 16, s), nullptr);
    EXPECT_EQ(std::u16string(line), u"one\r\n");
    // A size of 3 leaves room for two characters and the terminator, so the next read goes on at
    // the o.
    ASSERT_NE(ReadStreamLine(line, 3, s), nullptr); // at most n - 1 bytes
    EXPECT_EQ(std::u16string(line), u"tw");
    std::u16string rest;
    ASSERT_TRUE(ReadStreamWholeLine(s, rest));
    EXPECT_EQ(rest, u"o\n");
    ASSERT_NE(ReadStreamLine(line, 16, s), nullptr);
    EXPECT_EQ(std::u16string(line), u"last");
    // Null comes only when nothing is left to read; the last line above still counted without its
    // end.
    EXPECT_EQ(ReadStreamLine(line, 16, s), nullptr);
    EXPECT_EQ(ReadStreamByte(s), -1);
    CloseStream(s);
}

TEST_F(TextStreamTest, TextsConvertToTheCodePageOrAreRefusedWhole)
{
    TextStream *s = OpenStream(path("c.txt").c_str(), u"w", kShareDenyBoth);
    ASSERT_NE(s, nullptr);
    // One byte for each of these, whatever their UTF-16 or UTF-8 length.
    EXPECT_EQ(WriteStreamText(u"\u20AC\u00FF\u0152\u0081", s), 0);
    // One character without a byte refuses the whole text, so neither o nor k may reach the file.
    EXPECT_EQ(WriteStreamText(u"ok\u03A9", s), -1);
    EXPECT_EQ(WriteStreamChar(u'\u2122', s), u'\u2122');
    // Refused because byte 0x80 already stands for the euro sign.
    EXPECT_EQ(WriteStreamChar(u'\u0080', s), -1);
    CloseStream(s);
    EXPECT_EQ(bytes("c.txt"), "\x80\xFF\x8C\x81\x99");
    s = OpenStream(path("c.txt").c_str(), u"r", kShareDenyNone);
    std::u16string line;
    ASSERT_TRUE(ReadStreamWholeLine(s, line));
    EXPECT_EQ(line, u"\u20AC\u00FF\u0152\u0081\u2122");
    CloseStream(s);
    // Each byte must come back from its wide character, so no two bytes may share one.
    for (int b = 0; b < 256; ++b) {
        unsigned char back = 0;
        ASSERT_TRUE(WideToCodePage(CodePageToWide(static_cast<unsigned char>(b)), &back)) << b;
        EXPECT_EQ(back, b);
    }
}

TEST_F(TextStreamTest, LongFormattedTextsAreWrittenWhole)
{
    TextStream *s = OpenStream(path("p.txt").c_str(), u"w+t", kShareDenyBoth);
    ASSERT_NE(s, nullptr);
    std::u16string big(3000, u'z');
    // The result counts the characters written: 1 + 3000 + 1 + 2 + 1 = 3005.
    EXPECT_EQ(PrintStream(s, u"<%s|%d>", big.c_str(), 42), 3005);
    CloseStream(s);
    EXPECT_EQ(bytes("p.txt"), "<" + std::string(3000, 'z') + "|42>");
}

TEST_F(TextStreamTest, BlocksSeekAndTell)
{
    TextStream *s = OpenStream(path("b.bin").c_str(), u"w+b", kShareDenyBoth);
    ASSERT_NE(s, nullptr);
    std::string block(10000, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 7);
    EXPECT_EQ(WriteStreamBlock(block.data(), 1, 3, s), 3u);
    EXPECT_EQ(TellStream(s), 3);
    EXPECT_EQ(WriteStreamBlock(block.data() + 3, 1, block.size() - 3, s), block.size() - 3);
    EXPECT_EQ(TellStream(s), 10000);
    // Reading straight after writing needs a flush or a seek first.
    EXPECT_EQ(ReadStreamByte(s), -1);
    // Tells the refused read from a plain end of file, which also gives -1.
    EXPECT_TRUE(StreamFailed(s));
    CloseStream(s);
    EXPECT_EQ(bytes("b.bin"), block);

    s = OpenStream(path("b.bin").c_str(), u"r+b", kShareDenyBoth);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SeekStream(s, 5000, 0), 0);
    // The cast matters where char is signed: 5000 * 7 leaves the byte 184, which would otherwise
    // compare as -72.
    EXPECT_EQ(ReadStreamByte(s), static_cast<unsigned char>(block[5000]));
    EXPECT_EQ(TellStream(s), 5001);
    std::string part(4, '\0');
    // The result counts items, not bytes: two items of 2 bytes move the position from 5001 to
    // 5005, where AB then goes.
    EXPECT_EQ(ReadStreamBlock(part.data(), 2, 2, s), 2u);
    EXPECT_EQ(part, block.substr(5001, 4));
    EXPECT_EQ(WriteStreamBlock("AB", 1, 2, s), 2u); // writes where reading stopped
    // Origin 2 counts from the end, so this lands on 10000 - 2 = 9998. It also allows reading
    // again after the write.
    EXPECT_EQ(SeekStream(s, -2, 2), 0);
    EXPECT_EQ(ReadStreamByte(s), static_cast<unsigned char>(block[9998]));
    EXPECT_EQ(SeekStream(s, 0, 7), -1);
    CloseStream(s);
    EXPECT_EQ(bytes("b.bin").substr(5005, 2), "AB");
}

TEST_F(TextStreamTest, AppendWritesGoToTheEnd)
{
    write("a.txt", "start");
    TextStream *s = OpenStream(path("a.txt").c_str(), u"a", kShareDenyNone);
    ASSERT_NE(s, nullptr);
    // The seek succeeds but doesn't move the place of appended text: +end lands after the 5 bytes
    // of start, and the position becomes 5 + 4 = 9.
    EXPECT_EQ(SeekStream(s, 0, 0), 0);
    EXPECT_EQ(WriteStreamText(u"+end", s), 0);
    EXPECT_EQ(TellStream(s), 9);
    CloseStream(s);
    EXPECT_EQ(bytes("a.txt"), "start+end");
}

TEST_F(TextStreamTest, ShareValuesHoldBetweenOpens)
{
    write("s.txt", "x");
    TextStream *exclusive = OpenStream(path("s.txt").c_str(), u"r", kShareDenyBoth);
    ASSERT_NE(exclusive, nullptr);
    // The first stream's share value binds later opens, even one that denies nothing itself.
    EXPECT_EQ(OpenStream(path("s.txt").c_str(), u"r", kShareDenyNone), nullptr);
    CloseStream(exclusive);
    TextStream *reader = OpenStream(path("s.txt").c_str(), u"r", kShareDenyWrite);
    ASSERT_NE(reader, nullptr);
    TextStream *second = OpenStream(path("s.txt").c_str(), u"r", kShareDenyWrite);
    EXPECT_NE(second, nullptr);
    // Refused because the readers still open deny writing.
    EXPECT_EQ(OpenStream(path("s.txt").c_str(), u"w", kShareDenyNone), nullptr);
    CloseStream(second);
    CloseStream(reader);
}

TEST_F(TextStreamTest, EachWriteIsWholeWhenThreadsShareTheStream)
{
    TextStream *s = OpenStream(path("t.txt").c_str(), u"w", kShareDenyBoth);
    ASSERT_NE(s, nullptr);
    auto writer = [s](const char16_t *text) {
        for (int i = 0; i < 3000; ++i)
            WriteStreamText(text, s);
    };
    // Both texts are 5 bytes long, so whole writes in any order start at multiples of 5, and a
    // split one leaves a mixed piece.
    std::thread a(writer, u"<abc>"), b(writer, u"[xyz]");
    // Both threads use s, so they must end before it is closed.
    a.join();
    b.join();
    CloseStream(s);
    std::string all = bytes("t.txt");
    // 2 threads * 3000 writes * 5 bytes; a lost write would make the file shorter.
    ASSERT_EQ(all.size(), 30000u);
    for (std::size_t i = 0; i < all.size(); i += 5)
        EXPECT_TRUE(all.compare(i, 5, "<abc>") == 0 || all.compare(i, 5, "[xyz]") == 0) << i;
}

} // namespace
