#pragma once
// A base unit on a pseudo-terminal, as the link's peer: it answers the
// handshake, the command bytes, the chunked blocks both ways, the store,
// size and fetch exchanges of the project copy and the CRC query, keeps what
// it received and reports the CRCs of what it holds. Faults can be armed.
//
// A pseudo-terminal has no modem lines, so the unit takes the port's opening
// (the PC empties its buffers there, as it does right before its DTR edge)
// as the DTR edge: the terminal's packet mode reports every such flush.
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// The CRC-16 the units compute, bit by bit: polynomial 0x1021, register from
// 0, each message bit shifted in at the low end.
std::uint16_t UnitCrc16(const Bytes &data);

class SimUnit {
public:
    struct Faults {
        // Chunks are counted from 1 over all blocks the unit receives, and
        // separately over all blocks it sends, since the faults were set.
        int refuseTypeOfChunk = 0;   // answer the chunk's type with 0x1D, once
        int corruptChunk = 0;        // answer its data with 0x03 ...
        int corruptTimes = 1;        // ... this many times
        int memoryErrorChunk = 0;    // answer its data with 0x09
        int noLengthEchoChunk = 0;   // do not echo its length
        int noReplyChunk = 0;        // no answer at all to its data
        int badCrcSentChunk = 0;     // send this chunk with a wrong CRC once
        int repeatSentChunk = 0;     // send this chunk again under 0x14 after it was taken
        int silenceAfterBytes = -1;  // say nothing more once this many bytes came from the PC
        int noiseBeforeReply = 0;    // put noise on the line before the unit's n-th byte
        Bytes noise = {0x42};
        std::uint8_t ignoreCommand = 0; // never echo this command byte
        bool wrongCrcReply = false;     // report a wrong command-table CRC
        int crcReplyLength = -1;        // report only this many CRC bytes
        std::optional<Bytes> sizeRecord; // report this instead of the block sizes
        int lengthOverByte = 0;          // sent blocks: announce one byte more than the chunk holds
        std::uint8_t crcAnswer = 0xD1;   // the byte that opens the CRC answer
        std::optional<std::uint8_t> queryAnswer; // opens the version and learn answers instead
        int learnMs = -1;                // how long the remote takes while the unit learns
        // Loader bytes, counted from 1: echo this one changed, leave its
        // echo out, or send one byte more after its echo.
        int loaderEchoWrongAt = 0;
        int loaderEchoDropAt = 0;
        int loaderEchoExtraAt = 0;
        bool noBootCheckEcho = false; // the bootstrap does not answer the PC's 0xFF
        // The bytes of program counts and headers, counted from 1 over all
        // program files: leave this one's echo out.
        int programHeaderNoEchoAt = 0;
        std::uint8_t ignoreIconBlock = 0; // never echo this icon block's byte
        // Test sessions: never echo this byte (0x91 or a type), and leave
        // the end byte of the n-th test (from 1) out.
        int ignoreInTest = -1;
        int noEndOfTest = 0;
        std::uint8_t endOfTest = 0x06; // the byte that ends a test
    };

    // A test the unit ran: its type byte and record.
    struct Test {
        std::uint8_t type;
        Bytes record;
    };
    std::vector<Test> Tests() const;
    int Pings() const;
    int Sessions() const;
    // How long the unit takes to play a tested command.
    static constexpr int kTestMs = 20;

    // A program as the unit took it: its six header bytes and its data.
    struct Program {
        Bytes header; // bank, address high and low, size high and low, number
        Bytes data;
    };
    // Started in its boot mode, the unit answers only its boot ROM at 1200
    // baud: it takes a bootstrap (echoing each byte after the PC's first
    // 0xFF), whose program at 9600 baud answers a 0xFF and echoes a loader,
    // which then links normally and takes the firmware.
    void StartInBootMode();
    // Started again without the reset switch: the running firmware answers.
    void StartRunning();
    bool InBootMode() const;
    Bytes BootStrap() const;
    Bytes Loader() const;
    std::vector<Program> Updater() const;
    std::vector<Program> Firmware() const;

    explicit SimUnit(int model = 96);
    ~SimUnit();
    SimUnit(const SimUnit &) = delete;
    SimUnit &operator=(const SimUnit &) = delete;

    QString DevicePath() const { return m_slave; }
    // What the unit reports to the version query and the learn-IR query.
    Bytes VersionReport() const { return versionReport(); }
    // Report these bytes to the version query instead.
    void SetVersionReport(const Bytes &report);
    static Bytes LearnedCode() { return learnedCode(); }
    // Answer the learn query with these bytes (status byte first) instead.
    void SetLearnReply(const Bytes &reply);
    bool Ready() const { return m_master >= 0; }
    int Model() const { return m_model; }

    void SetFaults(const Faults &f);
    // Bytes on the line take their time: 10 bits a byte at the speed the PC
    // set on its port (the boot ROM's 1200 baud, the link's 9600), or at
    // this rate when the port reports none (0: no pacing at all).
    void SetBaud(int baud) { m_baud = baud; }
    // The time the bytes paced so far took on the line, in microseconds.
    std::int64_t LineTimeUs() const { return m_lineUs; }
    // The project copy the unit holds.
    void SetProjectBlocks(const Bytes &b1, const Bytes &b2);

    std::map<std::uint8_t, Bytes> Tables() const;
    std::vector<std::uint8_t> TableOrder() const;
    Bytes Config() const;
    Bytes ProjectBlock(int n) const;
    // The icon blocks: 1 top, 2 bottom.
    Bytes Icons(int n) const;
    // Everything that came from the PC (once the line is quiet) and went to
    // it, in order.
    Bytes FromPc() const;
    Bytes ToPc() const;
    int Handshakes() const;
    // What the unit answers to the CRC query now.
    Bytes CrcReply() const;
    // The order its memory holds the macro-engine tables in, which its CRC
    // covers; empty (the default): the order they came in.
    void SetEngineCrcOrder(const std::vector<std::uint8_t> &order);
    // The line since the last ClearLine: every byte with its direction.
    struct LineByte {
        bool fromPc;
        std::uint8_t b;
    };
    std::vector<LineByte> Line() const;
    void ClearLine();
    // The unit's own pauses so far (its quiet time after each DTR edge and
    // before answering a query), in milliseconds.
    std::int64_t StatedWaitMs() const { return m_statedWaitMs; }
    // Waits (up to ms) until the unit is idle between exchanges.
    bool WaitIdle(int ms) const;

private:
    struct Reset {};
    struct Stop {};

    void run();
    bool slaveRaw() const;
    void answerDelay();
    void pump(int timeoutMs);
    std::uint8_t read();
    std::optional<std::uint8_t> readFor(int ms);
    void send(const Bytes &bytes);
    void send(std::uint8_t b) { send(Bytes{b}); }
    void sendTogether(const Bytes &bytes);
    void session();
    void command(std::uint8_t c);
    void tablesExchange();
    void configExchange();
    void storeExchange();
    void queryExchange();
    void crcExchange();
    void iconsExchange();
    void testSession();
    void programsExchange(std::vector<Program> &into);
    void echoHeaderByte(std::uint8_t b);
    int lineBaud() const;
    // Takes one byte's time on the line, from when it could start; a byte
    // to the PC is written once that time has passed.
    void pace(std::int64_t fromUs, bool untilSent);
    void bootRom();
    void bootstrapProgram();
    void answerQuery(std::uint8_t answer, const Bytes &data);
    Bytes versionReport() const;
    std::uint8_t queryAnswer(std::uint8_t usual) const;
    static Bytes learnedCode();
    bool receiveBlock(Bytes &out);
    bool sendBlock(const Bytes &data);
    bool sendChunk(std::uint8_t type, const Bytes &chunk, bool badCrc, int lengthExtra);

    int m_model;
    int m_master = -1;
    QString m_slave;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_baud{0};
    std::atomic<std::int64_t> m_statedWaitMs{0};
    std::atomic<std::int64_t> m_lineUs{0};

    // Unit thread only.
    std::deque<std::pair<std::uint8_t, std::int64_t>> m_rx; // byte, arrival in microseconds
    bool m_resetPending = false;
    std::int64_t m_lastEdge = -1;
    bool m_slaveOpen = false;
    std::int64_t m_lineFreeAt = 0; // microseconds

    mutable std::mutex m_mx;
    mutable std::condition_variable m_cv;
    // A copy of a field taken under the lock.
    template <typename T>
    T locked(const T &field) const
    {
        std::lock_guard lk(m_mx);
        return field;
    }
    Faults m_faults;
    int m_rxChunks = 0;
    int m_txChunks = 0;
    int m_bytesIn = 0;
    int m_bytesOut = 0;
    int m_refusedOnce = 0;
    int m_corruptedSoFar = 0;
    std::map<std::uint8_t, Bytes> m_tables;
    std::vector<std::uint8_t> m_order;
    std::vector<std::uint8_t> m_engineOrder;
    Bytes m_config;
    std::optional<Bytes> m_versionReport;
    std::optional<Bytes> m_learnReply;
    enum class Boot { Running, Rom, Bootstrap, Loader };
    Boot m_boot = Boot::Running;
    bool m_takesFirmware = false;
    int m_headerBytes = 0;
    int m_loaderBytes = 0;
    Bytes m_bootstrap, m_loader;
    std::vector<Program> m_updater, m_firmware;
    Bytes m_blocks[2];
    Bytes m_icons[2];
    std::vector<Test> m_tests;
    int m_pings = 0;
    int m_sessions = 0;
    int m_testsRun = 0;
    Bytes m_fromPc, m_toPc;
    std::vector<LineByte> m_line;
    int m_handshakes = 0;
    bool m_idle = true;
};
