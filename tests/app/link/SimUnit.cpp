#include "SimUnit.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kChunk = 128;
// Quiet time after the PC's last flush before the unit opens the handshake.
// The PC empties its buffers more than once within 20 ms while it opens the
// port and raises DTR; the unit answers only the last of them.
constexpr int kEdgeQuietMs = 40;
// How long the unit waits for the rest of a chunk, or for the PC's answer
// while it sends: longer than the PC's own wait for a resend's echo (five
// seconds), which comes before the rest, with room for a loaded machine.
constexpr int kUnitWaitMs = 10000;
// The unit's pause between echoing a query and answering it: the PC takes
// the echo and the answer in two reads.
constexpr int kAnswerDelayMs = 100;
// How long the remote control takes to be pressed while the unit learns.
constexpr int kLearnMs = 100;

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Sleeps most of the way and spins the rest, so a late wake-up does not
// lengthen the line; the spin keeps the processor (a yield on a busy
// machine gives it away for a time slice).
void sleepUntilUs(std::int64_t us)
{
    constexpr std::int64_t kSpinUs = 300;
    const std::int64_t left = us - nowUs();
    if (left > kSpinUs)
        std::this_thread::sleep_for(std::chrono::microseconds(left - kSpinUs));
    while (nowUs() < us) {
    }
}

Bytes withCrc(const Bytes &chunk, bool bad)
{
    Bytes f = chunk;
    std::uint16_t crc = UnitCrc16(chunk);
    if (bad)
        crc ^= 0x0101;
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    return f;
}

} // namespace

// The PC's side of the terminal is set up as a serial port (no echo, no line
// editing) only once the port is open; before that the terminal would echo
// the unit's own bytes back to it.
bool SimUnit::slaveRaw() const
{
    termios t{};
    return ::tcgetattr(m_master, &t) == 0 && !(t.c_lflag & (ECHO | ICANON));
}

std::uint16_t UnitCrc16(const Bytes &data)
{
    std::uint16_t r = 0;
    for (std::uint8_t b : data)
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = (r & 0x8000) != 0;
            r = static_cast<std::uint16_t>((r << 1) | ((b >> bit) & 1));
            if (top)
                r ^= 0x1021;
        }
    return r;
}

SimUnit::SimUnit(int model) : m_model(model)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0)
        return;
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        ::close(m_master);
        m_master = -1;
        return;
    }
    m_slave = QString::fromLocal8Bit(::ptsname(m_master));
    int on = 1;
    ::ioctl(m_master, TIOCPKT, &on);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_thread = std::thread([this] { run(); });
}

SimUnit::~SimUnit()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_master >= 0)
        ::close(m_master);
}

void SimUnit::SetFaults(const Faults &f)
{
    std::lock_guard lk(m_mx);
    m_faults = f;
    m_rxChunks = m_txChunks = m_bytesIn = m_bytesOut = 0;
    m_headerBytes = m_loaderBytes = 0;
    m_testsRun = 0;
    m_refusedOnce = m_corruptedSoFar = 0;
}

void SimUnit::SetProjectBlocks(const Bytes &b1, const Bytes &b2)
{
    std::lock_guard lk(m_mx);
    m_blocks[0] = b1;
    m_blocks[1] = b2;
}

std::map<std::uint8_t, Bytes> SimUnit::Tables() const { return locked(m_tables); }
std::vector<std::uint8_t> SimUnit::TableOrder() const { return locked(m_order); }
Bytes SimUnit::Config() const { return locked(m_config); }
Bytes SimUnit::ProjectBlock(int n) const
{
    std::lock_guard lk(m_mx);
    return n == 1 || n == 2 ? m_blocks[n - 1] : Bytes();
}
Bytes SimUnit::FromPc() const
{
    // The PC's last bytes may still be on their way: wait until the line
    // has been quiet a moment with nothing left in the terminal for the
    // unit to read (its thread may not have run for a while on a loaded
    // machine; it reads and records under the lock).
    std::size_t seen = static_cast<std::size_t>(-1);
    for (int i = 0; i < 200; ++i) {
        {
            std::lock_guard lk(m_mx);
            int pending = 0;
            if (::ioctl(m_master, FIONREAD, &pending) != 0)
                pending = 0;
            if (m_fromPc.size() == seen && pending == 0)
                return m_fromPc;
            seen = m_fromPc.size();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::lock_guard lk(m_mx);
    return m_fromPc;
}
Bytes SimUnit::ToPc() const { return locked(m_toPc); }
int SimUnit::Handshakes() const { return locked(m_handshakes); }
std::vector<SimUnit::LineByte> SimUnit::Line() const { return locked(m_line); }
void SimUnit::ClearLine()
{
    std::lock_guard lk(m_mx);
    m_line.clear();
}

bool SimUnit::WaitIdle(int ms) const
{
    std::unique_lock lk(m_mx);
    return m_cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return m_idle; });
}

void SimUnit::SetEngineCrcOrder(const std::vector<std::uint8_t> &order)
{
    std::lock_guard lk(m_mx);
    m_engineOrder = order;
}

Bytes SimUnit::CrcReply() const
{
    std::lock_guard lk(m_mx);
    Bytes engine, commands;
    std::vector<std::uint8_t> order = m_engineOrder.empty() ? m_order : m_engineOrder;
    if (!m_engineOrder.empty() && m_tables.count(72))
        order.push_back(72);
    for (std::uint8_t t : order) {
        if (!m_tables.count(t))
            continue;
        const Bytes &b = m_tables.at(t);
        if (t == 72)
            commands = b;
        else
            engine.insert(engine.end(), b.begin(), b.end());
    }
    std::vector<std::uint16_t> crcs{UnitCrc16(engine), UnitCrc16(commands)};
    if (m_faults.wrongCrcReply)
        crcs[1] ^= 0x8000;
    if (m_model == 96) {
        crcs.push_back(UnitCrc16(m_blocks[0]));
        crcs.push_back(UnitCrc16(m_blocks[1]));
    }
    Bytes out;
    for (std::uint16_t c : crcs) {
        out.push_back(static_cast<std::uint8_t>(c >> 8));
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    }
    if (m_faults.crcReplyLength >= 0 && static_cast<std::size_t>(m_faults.crcReplyLength) < out.size())
        out.resize(static_cast<std::size_t>(m_faults.crcReplyLength));
    return out;
}

// ---- The line

void SimUnit::pump(int timeoutMs)
{
    pollfd p{m_master, POLLIN, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    m_slaveOpen = !(p.revents & POLLHUP);
    if (r <= 0 || !(p.revents & POLLIN)) {
        if (p.revents & POLLHUP)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    std::uint8_t buf[4096];
    // Read and recorded in one hold of the lock: FromPc finds each byte
    // either still in the terminal or recorded.
    std::unique_lock lk(m_mx);
    const ssize_t n = ::read(m_master, buf, sizeof buf);
    if (n <= 0) {
        lk.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    if (buf[0] != TIOCPKT_DATA) {
        if (buf[0] & (TIOCPKT_FLUSHREAD | TIOCPKT_FLUSHWRITE)) {
            m_resetPending = true;
            m_lastEdge = nowMs();
            m_rx.clear();
        }
        return;
    }
    const std::int64_t arrived = nowUs();
    for (ssize_t i = 1; i < n; ++i) {
        m_rx.emplace_back(buf[i], arrived);
        m_fromPc.push_back(buf[i]);
        m_line.push_back({true, buf[i]});
    }
}

void SimUnit::pace(std::int64_t fromUs, bool untilSent)
{
    const int fallback = m_baud;
    if (fallback <= 0)
        return;
    const int port = lineBaud();
    const std::int64_t us = 10'000'000 / (port > 0 ? port : fallback);
    m_lineFreeAt = std::max(m_lineFreeAt, fromUs) + us;
    m_lineUs += us;
    if (untilSent)
        sleepUntilUs(m_lineFreeAt);
}

std::optional<std::uint8_t> SimUnit::readFor(int ms)
{
    const std::int64_t until = ms < 0 ? -1 : nowMs() + ms;
    for (;;) {
        if (m_stop)
            throw Stop{};
        if (m_resetPending)
            throw Reset{};
        if (!m_rx.empty()) {
            const auto [b, arrived] = m_rx.front();
            m_rx.pop_front();
            // At a line rate a byte is there only once it has travelled, and
            // the line carries one byte at a time; the unit's answer waits
            // for that (the PC sees nothing of the unit before it).
            pace(arrived, false);
            std::lock_guard lk(m_mx);
            ++m_bytesIn;
            return b;
        }
        if (until >= 0 && nowMs() >= until)
            return std::nullopt;
        pump(5);
    }
}

std::uint8_t SimUnit::read()
{
    for (;;)
        if (auto b = readFor(1000))
            return *b;
}

void SimUnit::send(const Bytes &bytes)
{
    // The bytes of one send follow each other on the line from its start,
    // whenever the unit's thread gets to write them.
    const std::int64_t start = nowUs();
    for (std::uint8_t b : bytes) {
        Bytes out;
        {
            std::lock_guard lk(m_mx);
            if (m_faults.silenceAfterBytes >= 0 && m_bytesIn >= m_faults.silenceAfterBytes)
                return;
            ++m_bytesOut;
            if (m_faults.noiseBeforeReply > 0 && m_bytesOut == m_faults.noiseBeforeReply)
                out = m_faults.noise;
            out.push_back(b);
            for (std::uint8_t o : out) {
                m_toPc.push_back(o);
                m_line.push_back({false, o});
            }
        }
        for (std::uint8_t o : out) {
            // The PC has the byte once it has travelled.
            pace(start, true);
            while (::write(m_master, &o, 1) != 1 && errno == EAGAIN)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
}

// Bytes that reach the PC in one piece (no line pacing).
void SimUnit::sendTogether(const Bytes &bytes)
{
    {
        std::lock_guard lk(m_mx);
        m_bytesOut += static_cast<int>(bytes.size());
        for (std::uint8_t o : bytes) {
            m_toPc.push_back(o);
            m_line.push_back({false, o});
        }
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (errno == EAGAIN)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        else
            return;
    }
}

// ---- The unit

void SimUnit::run()
{
    for (;;) {
        try {
            {
                std::lock_guard lk(m_mx);
                m_idle = true;
            }
            m_cv.notify_all();
            Boot boot = Boot::Running;
            // Wait for the edge: a flush, then a quiet moment with the port open.
            for (;;) {
                if (m_stop)
                    return;
                pump(2);
                {
                    std::lock_guard lk(m_mx);
                    boot = m_boot;
                }
                if (boot == Boot::Rom) {
                    // The boot ROM listens at 1200 baud only; no edge starts it.
                    if (!m_rx.empty() && m_slaveOpen && slaveRaw() && lineBaud() == 1200) {
                        m_resetPending = false;
                        bootRom();
                    }
                    m_rx.clear();
                    continue;
                }
                if (!(m_resetPending && m_slaveOpen && nowMs() - m_lastEdge >= kEdgeQuietMs && slaveRaw()))
                    continue;
                // One more look right before the unit speaks: a flush that
                // came meanwhile starts the quiet time again.
                const std::int64_t edge = m_lastEdge;
                pump(0);
                if (m_lastEdge == edge)
                    break;
            }
            m_statedWaitMs += nowMs() - m_lastEdge;
            m_resetPending = false;
            m_rx.clear();
            {
                std::lock_guard lk(m_mx);
                m_idle = false;
                boot = m_boot;
            }
            if (boot == Boot::Bootstrap)
                bootstrapProgram();
            else
                session();
        } catch (const Reset &) {
        } catch (const Stop &) {
            return;
        }
    }
}

void SimUnit::session()
{
    send(0xFF);
    if (read() != 0xFF)
        for (;;)
            read(); // not our peer: wait for the next edge
    send(0x5A);
    if (read() != 0xA5)
        for (;;)
            read();
    {
        std::lock_guard lk(m_mx);
        ++m_handshakes;
    }
    send(0xA5);
    {
        std::lock_guard lk(m_mx);
        m_idle = true;
    }
    m_cv.notify_all();
    for (;;) {
        const std::uint8_t c = read();
        {
            std::lock_guard lk(m_mx);
            m_idle = false;
        }
        command(c);
        {
            std::lock_guard lk(m_mx);
            m_idle = true;
        }
        m_cv.notify_all();
    }
}

void SimUnit::command(std::uint8_t c)
{
    std::uint8_t ignored;
    {
        std::lock_guard lk(m_mx);
        ignored = m_faults.ignoreCommand;
    }
    if (c == 0xFF) {
        send(0xFF); // end sequence
        return;
    }
    if (ignored != 0 && c == ignored)
        return;
    const bool eightZone = m_model == 96;
    switch (c) {
    case 0x22: send(c); tablesExchange(); break;
    case 0x29: send(c); configExchange(); break;
    case 0x2B: send(c); crcExchange(); break;
    case 0x26:
        if (eightZone) {
            send(c);
            storeExchange();
        }
        break;
    case 0x25:
        if (eightZone) {
            send(c);
            queryExchange();
        }
        break;
    case 0x2A: {
        bool running;
        {
            std::lock_guard lk(m_mx);
            running = m_boot == Boot::Running;
        }
        if (!running)
            break;
        send(c);
        std::vector<Program> updater;
        programsExchange(updater);
        std::lock_guard lk(m_mx);
        m_updater = updater;
        m_takesFirmware = true;
        break;
    }
    case 0x23: {
        bool takes;
        {
            std::lock_guard lk(m_mx);
            takes = m_takesFirmware || m_boot == Boot::Loader;
        }
        if (!takes)
            break; // only an updater or the loader takes firmware
        send(c);
        std::vector<Program> firmware;
        programsExchange(firmware);
        std::lock_guard lk(m_mx);
        m_firmware = firmware;
        m_takesFirmware = false;
        m_boot = Boot::Running;
        break;
    }
    case 0x21: send(c); iconsExchange(); break;
    case 0x27: send(c); testSession(); break;
    case 0x28: send(c); answerQuery(queryAnswer(0xA1), versionReport()); break;
    case 0x24: {
        send(c);
        int learnMs;
        Bytes reply;
        {
            std::lock_guard lk(m_mx);
            learnMs = m_faults.learnMs >= 0 ? m_faults.learnMs : kLearnMs;
            reply = m_learnReply ? *m_learnReply : learnedCode();
        }
        // The remote's button: the unit says nothing meanwhile, but a new
        // edge (the PC closing the port) ends the learn.
        const std::int64_t until = nowMs() + learnMs;
        while (nowMs() < until)
            if (auto b = readFor(static_cast<int>(std::min<std::int64_t>(20, until - nowMs())))) {
                command(*b); // the PC gave up: its end bytes
                return;
            }
        m_statedWaitMs += learnMs;
        answerQuery(queryAnswer(0x61), reply);
        break;
    }
    default: break; // not a command of this unit: no echo
    }
}

void SimUnit::SetVersionReport(const Bytes &report)
{
    std::lock_guard lock(m_mx);
    m_versionReport = report;
}

void SimUnit::SetLearnReply(const Bytes &reply)
{
    std::lock_guard lock(m_mx);
    m_learnReply = reply;
}

std::uint8_t SimUnit::queryAnswer(std::uint8_t usual) const
{
    std::lock_guard lock(m_mx);
    return m_faults.queryAnswer.value_or(usual);
}

Bytes SimUnit::versionReport() const
{
    {
        std::lock_guard lock(m_mx);
        if (m_versionReport)
            return *m_versionReport;
    }
    const std::string v = m_model == 96 ? "SARVEL 2.10 BOOT 1.02" : "LUNET 4.5";
    return Bytes(v.begin(), v.end());
}

Bytes SimUnit::learnedCode()
{
    Bytes b(150);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<std::uint8_t>(i * 3 + 1);
    return b;
}

// A query's answer: the answer byte, taken back by the PC, then the data.
void SimUnit::answerQuery(std::uint8_t answer, const Bytes &data)
{
    answerDelay();
    send(answer);
    const std::uint8_t taken = read();
    if (taken != answer) {
        command(taken); // the PC did not take it: its end bytes
        return;
    }
    sendBlock(data);
}

void SimUnit::tablesExchange()
{
    {
        std::lock_guard lk(m_mx);
        m_tables.clear();
        m_order.clear();
    }
    for (;;) {
        const std::uint8_t t = read();
        send(t);
        if (t == 0xFF)
            return;
        Bytes data;
        receiveBlock(data);
        std::lock_guard lk(m_mx);
        if (!m_tables.count(t))
            m_order.push_back(t);
        m_tables[t] = data;
    }
}

void SimUnit::configExchange()
{
    const std::uint8_t t = read();
    if (t != 0xB1)
        return;
    send(t);
    Bytes data;
    receiveBlock(data);
    std::lock_guard lk(m_mx);
    m_config = data;
}

void SimUnit::storeExchange()
{
    if (read() != 0x83)
        return;
    send(0x83);
    if (read() != 0x84)
        return;
    send(0x84);
    {
        std::lock_guard lk(m_mx);
        m_blocks[0].clear();
        m_blocks[1].clear();
    }
    for (;;) {
        const std::uint8_t c = read();
        send(c);
        if (c != 0x81 && c != 0x82)
            return;
        Bytes data;
        receiveBlock(data);
        std::lock_guard lk(m_mx);
        m_blocks[c - 0x81] = data;
    }
}

void SimUnit::queryExchange()
{
    const std::uint8_t q = read();
    Bytes data;
    std::uint8_t answer = 0;
    {
        std::lock_guard lk(m_mx);
        if (q == 0x73) {
            answer = 0x7C;
            if (m_faults.sizeRecord) {
                data = *m_faults.sizeRecord;
            } else {
                for (const Bytes &b : m_blocks) {
                    data.push_back(static_cast<std::uint8_t>(b.size() & 0xFF));
                    data.push_back(static_cast<std::uint8_t>(b.size() >> 8));
                }
            }
        } else if (q == 0x71 || q == 0x72) {
            answer = q == 0x71 ? 0x7A : 0x7B;
            data = m_blocks[q - 0x71];
        }
    }
    if (answer == 0)
        return;
    send(q);
    answerQuery(answer, data);
}

void SimUnit::crcExchange()
{
    std::uint8_t answer;
    {
        std::lock_guard lk(m_mx);
        answer = m_faults.crcAnswer;
    }
    if (answer != 0xD1) {
        answerDelay();
        send(answer);
        return;
    }
    answerQuery(0xD1, CrcReply());
}

void SimUnit::answerDelay()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(kAnswerDelayMs));
    m_statedWaitMs += kAnswerDelayMs;
}

// The unit receives a block: chunks until the PC's 0xFF.
bool SimUnit::receiveBlock(Bytes &out)
{
    bool lastGood = false;
    std::size_t lastAt = 0;
    bool allGood = true;
    for (;;) {
        const std::uint8_t t = read();
        if (t == 0xFF) {
            send(0xFF);
            return allGood;
        }
        if (t != 0x11 && t != 0x17 && t != 0x14) {
            send(0x1D);
            continue;
        }
        Faults f;
        int k;
        {
            std::lock_guard lk(m_mx);
            f = m_faults;
            if (t != 0x14) // a resend is the same chunk again
                ++m_rxChunks;
            k = m_rxChunks;
            if (f.refuseTypeOfChunk == k && m_refusedOnce == 0) {
                m_refusedOnce = 1;
                --m_rxChunks; // the repeated type is the same chunk
                k = -1;
            }
        }
        if (k < 0) {
            send(0x1D);
            continue;
        }
        send(t);
        auto len = readFor(kUnitWaitMs);
        if (!len)
            continue;
        if (f.noLengthEchoChunk == k) {
            allGood = false;
            continue;
        }
        send(*len);
        Bytes frame;
        while (frame.size() < static_cast<std::size_t>(*len) + 2) {
            auto b = readFor(kUnitWaitMs);
            if (!b)
                break;
            frame.push_back(*b);
        }
        if (frame.size() < static_cast<std::size_t>(*len) + 2) {
            allGood = false;
            continue;
        }
        const Bytes data(frame.begin(), frame.end() - 2);
        const std::uint16_t crc = static_cast<std::uint16_t>(frame[frame.size() - 2] << 8 | frame.back());
        if (f.noReplyChunk == k) {
            allGood = false;
            continue;
        }
        if (f.memoryErrorChunk == k) {
            allGood = false;
            send(0x09);
            continue;
        }
        bool corrupt = false;
        if (f.corruptChunk == k) {
            std::lock_guard lk(m_mx);
            corrupt = m_corruptedSoFar < f.corruptTimes;
            if (corrupt)
                ++m_corruptedSoFar;
        }
        if (corrupt || crc != UnitCrc16(data)) {
            lastGood = false;
            send(0x03);
            continue;
        }
        if (t == 0x14 && lastGood)
            out.resize(lastAt);
        lastAt = out.size();
        out.insert(out.end(), data.begin(), data.end());
        lastGood = true;
        send(0x06);
    }
}

bool SimUnit::sendChunk(std::uint8_t type, const Bytes &chunk, bool badCrc, int lengthExtra)
{
    send(type);
    auto r = readFor(kUnitWaitMs);
    if (!r || *r != type)
        return false;
    const auto len = static_cast<std::uint8_t>(chunk.size() + lengthExtra);
    send(len);
    r = readFor(kUnitWaitMs);
    if (!r || *r != len)
        return false;
    send(withCrc(chunk, badCrc));
    r = readFor(kUnitWaitMs);
    return r && *r == 0x06;
}

// The unit sends a block: its chunks, then 0xFF, answered by the PC's 0xFF.
bool SimUnit::sendBlock(const Bytes &data)
{
    const std::size_t n = data.size();
    for (std::size_t at = 0, i = 1; at < n; at += kChunk, ++i) {
        const Bytes chunk(data.begin() + static_cast<std::ptrdiff_t>(at),
                          data.begin() + static_cast<std::ptrdiff_t>(std::min(n, at + kChunk)));
        Faults f;
        int k;
        {
            std::lock_guard lk(m_mx);
            f = m_faults;
            k = ++m_txChunks;
        }
        const int extra = f.lengthOverByte == k ? 1 : 0;
        bool ok = sendChunk(i == 1 ? 0x11 : 0x17, chunk, f.badCrcSentChunk == k, extra);
        for (int tries = 0; !ok && tries < 3; ++tries)
            ok = sendChunk(0x14, chunk, false, extra);
        if (!ok)
            return false;
        if (f.repeatSentChunk == k)
            sendChunk(0x14, chunk, false, 0);
    }
    send(0xFF);
    auto r = readFor(kUnitWaitMs);
    return r && *r == 0xFF;
}

// ---- Firmware and the boot path

void SimUnit::StartInBootMode()
{
    std::lock_guard lk(m_mx);
    m_boot = Boot::Rom;
    m_bootstrap.clear();
    m_loader.clear();
}
void SimUnit::StartRunning()
{
    std::lock_guard lk(m_mx);
    m_boot = Boot::Running;
    m_takesFirmware = false;
}
bool SimUnit::InBootMode() const
{
    std::lock_guard lk(m_mx);
    return m_boot != Boot::Running;
}
Bytes SimUnit::BootStrap() const { return locked(m_bootstrap); }
Bytes SimUnit::Loader() const { return locked(m_loader); }
std::vector<SimUnit::Program> SimUnit::Updater() const { return locked(m_updater); }
std::vector<SimUnit::Program> SimUnit::Firmware() const { return locked(m_firmware); }

int SimUnit::lineBaud() const
{
    termios t{};
    if (::tcgetattr(m_master, &t) != 0)
        return 0;
    switch (::cfgetospeed(&t)) {
    case B1200: return 1200;
    case B9600: return 9600;
    default: return 0;
    }
}

void SimUnit::echoHeaderByte(std::uint8_t b)
{
    bool echo;
    {
        std::lock_guard lk(m_mx);
        echo = ++m_headerBytes != m_faults.programHeaderNoEchoAt;
    }
    if (echo)
        send(b);
}

// A program file: its count, then per program six header bytes and a
// block; the two closing 0xFF come to the command loop.
void SimUnit::programsExchange(std::vector<Program> &into)
{
    into.clear();
    const std::uint8_t count = read();
    echoHeaderByte(count);
    for (int n = 1; n <= count; ++n) {
        Program p;
        for (int i = 0; i < 6; ++i) {
            p.header.push_back(read());
            echoHeaderByte(p.header.back());
        }
        if (!receiveBlock(p.data))
            return;
        into.push_back(p);
    }
}

// The ROM: the PC's first 0xFF sets its speed; every byte after it is the
// bootstrap, echoed, until the line is quiet.
void SimUnit::bootRom()
{
    auto first = readFor(0);
    if (!first || *first != 0xFF)
        return;
    {
        std::lock_guard lk(m_mx);
        m_bootstrap.clear();
    }
    while (auto b = readFor(200)) {
        {
            std::lock_guard lk(m_mx);
            m_bootstrap.push_back(*b);
            m_boot = Boot::Bootstrap;
        }
        send(*b);
    }
}

// The bootstrap at 9600 baud: a 0xFF answered, then the loader, each byte
// echoed, until the PC's next edge starts the loader.
void SimUnit::bootstrapProgram()
{
    Faults f;
    {
        std::lock_guard lk(m_mx);
        f = m_faults;
    }
    if (read() != 0xFF)
        for (;;)
            read();
    if (!f.noBootCheckEcho)
        send(0xFF);
    {
        std::lock_guard lk(m_mx);
        m_loader.clear();
        m_loaderBytes = 0;
    }
    for (;;) {
        const std::uint8_t b = read();
        int k;
        {
            std::lock_guard lk(m_mx);
            m_loader.push_back(b);
            m_boot = Boot::Loader;
            k = ++m_loaderBytes;
        }
        if (k == f.loaderEchoDropAt)
            continue;
        const std::uint8_t echo = k == f.loaderEchoWrongAt ? static_cast<std::uint8_t>(b ^ 0x20) : b;
        if (k == f.loaderEchoExtraAt)
            sendTogether({echo, 0x00});
        else
            send(echo);
    }
}

// The icon blocks: "1" the top one, "2" the bottom one, each echoed and
// followed by its block; a 0xFF ends the exchange.
void SimUnit::iconsExchange()
{
    for (;;) {
        const std::uint8_t c = read();
        if (c != 0x31 && c != 0x32) {
            if (c == 0xFF)
                send(c);
            return;
        }
        {
            std::lock_guard lk(m_mx);
            if (c == m_faults.ignoreIconBlock)
                return;
        }
        send(c);
        Bytes data;
        receiveBlock(data);
        std::lock_guard lk(m_mx);
        m_icons[c - 0x31] = data;
    }
}

Bytes SimUnit::Icons(int n) const
{
    std::lock_guard lk(m_mx);
    return n == 1 || n == 2 ? m_icons[n - 1] : Bytes();
}

// A test session: records under 0x91 and their type, each played and ended
// by one byte; pings answered; the PC's 0xFF ends it.
void SimUnit::testSession()
{
    {
        std::lock_guard lk(m_mx);
        ++m_sessions;
    }
    const auto echo = [&](std::uint8_t b) {
        std::lock_guard lk(m_mx);
        return m_faults.ignoreInTest != b;
    };
    for (;;) {
        const std::uint8_t c = read();
        if (c == 0xFF) {
            send(c);
            return;
        }
        if (c == 0x92) {
            {
                std::lock_guard lk(m_mx);
                ++m_pings;
            }
            send(0x92);
            continue;
        }
        if (c != 0x91)
            continue;
        if (!echo(c))
            continue;
        send(c);
        const std::uint8_t type = read();
        if (!echo(type))
            continue;
        send(type);
        Test t{type, {}};
        const bool good = receiveBlock(t.record);
        if (t.record.empty())
            return; // no record came: that 0xFF was the session's end
        if (!good)
            continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(kTestMs)); // the unit plays it
        std::uint8_t end;
        bool quiet;
        {
            std::lock_guard lk(m_mx);
            m_tests.push_back(t);
            quiet = ++m_testsRun == m_faults.noEndOfTest;
            end = m_faults.endOfTest;
        }
        if (!quiet)
            send(end);
    }
}

std::vector<SimUnit::Test> SimUnit::Tests() const { return locked(m_tests); }
int SimUnit::Pings() const { return locked(m_pings); }
int SimUnit::Sessions() const { return locked(m_sessions); }
