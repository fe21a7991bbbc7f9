#pragma once
// A fresh engine instance and folder per test, with helpers to make the
// project file the application makes and to open it as it does.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "karstx/core/base/EngineInstance.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstPlatform.h"
#include "records/KarstRecords.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"

namespace dbfixture {

inline std::u16string u16(const std::string &s) { return std::u16string(s.begin(), s.end()); }

inline std::vector<unsigned char> fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline std::u16string utf16le(const std::vector<unsigned char> &b)
{
    std::u16string s;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
        s += static_cast<char16_t>(b[i] | b[i + 1] << 8);
    return s;
}

// A file held open, as a live opener holds its access file; text, when
// given, is written as UTF-16LE.
class HeldFile {
public:
    explicit HeldFile(const std::string &path, const std::u16string &text = {})
    {
        std::u16string p(path.begin(), path.end());
        int err = 0;
        fd_ = karstx::OpenFileHandle(p.c_str(), karstx::kOpenReadWrite | karstx::kOpenCreate,
                                     karstx::kShareDenyWrite, &err);
        std::string bytes;
        for (char16_t c : text) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        if (fd_ >= 0 && !bytes.empty() && ::write(fd_, bytes.data(), bytes.size()) < 0)
            release();
    }
    ~HeldFile() { release(); }
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;
    void release()
    {
        if (fd_ >= 0)
            karstx::CloseFileHandle(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

constexpr std::int32_t kAppCreate = 0x1880; // stagger, 128 MB, 1000 files
constexpr std::int32_t kAppOpen = 0x2401;   // stagger, huge cache, exclusive

class DbTest : public ::testing::Test {
protected:
    TempDir dir;
    std::int32_t hinst = 0;

    void SetUp() override { ASSERT_EQ(karstx::CreateInstance(&hinst), 0); }
    void TearDown() override { karstx::ShutdownInstance(hinst); }

    std::string path(const std::string &name) const { return dir.file(name); }

    // An empty project file made into a database as the application does.
    std::u16string makeProject(const std::string &name = "Home.pjd")
    {
        std::ofstream(path(name)).close();
        std::u16string p = u16(path(name));
        EXPECT_EQ(karstx::ops::CreateDb(hinst, p.c_str(), u"2", u"karst2", kAppCreate), 0);
        return p;
    }

    std::int32_t open(const std::u16string &p, std::int32_t mode = kAppOpen, std::int32_t *hdb = nullptr)
    {
        std::int32_t h = 0;
        std::int32_t rc = karstx::ops::OpenDb(hinst, p.c_str(), mode, u"Orvo", u"", u"", nullptr, &h);
        if (hdb)
            *hdb = h;
        return rc;
    }

    static karstx::DatabaseHandle *record(std::int32_t hdb)
    {
        return static_cast<karstx::DatabaseHandle *>(karstx::handleRecord(hdb));
    }
};

} // namespace dbfixture
