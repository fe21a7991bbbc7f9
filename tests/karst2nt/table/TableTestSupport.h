/*
 * Builds table records in memory for the tests and gives byte-level access to the files behind
 * them. A test lists its columns as ColSpec values; TestDb::define turns each into a TableColumn
 * through makeColumn, fills in the table and its variable-data record, and links the table into
 * the database record. One flag, set at construction, decides whether file names resolve to a host
 * directory or to a mounted volume, and the file helpers follow the same choice. TestDb owns all
 * these records, so pointers taken from it hold only while it lives.
 */
#pragma once
// Engine-side records for the table tests: tables built the way the engine
// defines them, a database on the host or in a container, and file readers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "karst2nt/volume/qfs.h"
#include "records/KarstRecords.h"

namespace tabletest {

using namespace karstx;
using namespace karstx::coltype;

// Each byte becomes one UTF-16 unit with no decoding, so names must be plain ASCII.
inline std::u16string u16(const std::string &s) { return std::u16string(s.begin(), s.end()); }

inline void setText(char16_t *dst, std::size_t cap, const std::u16string &s)
{
    // cap counts the terminator and must be at least 1: with cap 32, a longer name is cut to 31
    // characters.
    std::size_t n = std::min(s.size(), cap - 1);
    std::memcpy(dst, s.data(), n * 2);
    dst[n] = 0;
}

struct ColSpec {
    const char *name;
    std::uint32_t type;
    std::uint32_t width = 0; // declared width for texts and binary
};

// A column as the engine defines it: byte width, buffer widths and text length.
inline TableColumn makeColumn(const ColSpec &s)
{
    TableColumn c{};
    setText(c.name, 32, u16(s.name));
    setText(c.driverName, 32, u16(s.name));
    c.type = s.type;
    std::uint32_t w = s.width;
    // Character types take two bytes per character in memory, so CT_CHAR with width 255 gets
    // byteWidth 510. Date, time, timestamp and boolean replace the declared width with their own.
    switch (s.type) {
    case CT_CHAR:
    case CT_NUMERIC:
    case CT_DECIMAL: c.byteWidth = 2 * w; break;
    case CT_DATE: w = 8; c.byteWidth = 16; break;
    case CT_TIME: w = 6; c.byteWidth = 12; break;
    case CT_TIMESTAMP: w = 14; c.byteWidth = 28; break;
    case CT_BOOLEAN: w = 1; c.byteWidth = 2; break;
    case CT_TINYINT:
    case CT_BYTE: c.byteWidth = 1; break;
    case CT_SMALLINT:
    case CT_WORD:
    case CT_UPDATECOUNT: c.byteWidth = 2; break;
    case CT_FLOAT:
    case CT_LONGINT:
    case CT_QWORD: c.byteWidth = 8; break;
    case CT_BINARY: c.byteWidth = w; break;
    default: c.byteWidth = 4; break;
    }
    c.width = w;
    // Text gets room for a terminator: CT_CHAR 255 ends with bufferWidth 512 and textLength 256. A
    // boolean is kept out, so it stays at 2 bytes, with 1 in bufferWidthBool.
    const bool text = s.type == CT_CHAR || (isNarrowText(s.type) && s.type != CT_BOOLEAN);
    c.bufferWidth = text ? c.byteWidth + 2 : c.byteWidth;
    c.bufferWidthBool = s.type == CT_BOOLEAN ? 1 : c.bufferWidth;
    c.textLength = text ? w + 1 : w;
    return c;
}

// A database record with its tables; files live on the host unless a
// container is mounted.
class TestDb {
public:
    explicit TestDb(bool container, std::uint32_t alignment = 8, std::int32_t maxBlocks = 8192)
        : container_(container)
    {
        db_ = std::make_unique<DatabaseHandle>();
        *db_ = DatabaseHandle{};
        db_->signature = kDatabaseSignature;
        db_->alignment = alignment;
        setText(db_->name, 32, u"TestDb");
        if (container) {
            std::u16string path = u16(dir_.file("db.pjd"));
            EXPECT_EQ(0, qfs_mkfsW(path.c_str(), nullptr, 8, 1, maxBlocks, 200, 0));
            EXPECT_EQ(0, qfs_mountW(path.c_str(), nullptr, 0, 0, 16, &db_->volume));
        }
    }
    ~TestDb()
    {
        // The tables are closed before the volume is unmounted, since in a container their files
        // live on it.
        for (auto &t : tables_) {
            _DrvCloseVardata(&t->vardata);
            _DrvCloseDbTable(t.get());
            _DrvFreeMemTable(t.get());
        }
        if (db_->volume)
            qfs_umount(db_->volume);
    }

    // A defined table (columns set, not created) named name.
    TableHandle *define(const std::string &name, const std::vector<ColSpec> &cols, std::uint32_t flags = 0)
    {
        auto t = std::make_unique<TableHandle>();
        *t = TableHandle{};
        t->signature = kTableSignature;
        t->database = db_.get();
        t->flags = flags;
        setText(t->name, 32, u16(name));
        setText(t->dataFileName, 32, u16(name + ".qtb"));
        setText(t->dataFilePath, 256, filePath(name + ".qtb"));
        // The table keeps a raw pointer into this inner vector. Growing columnStore_ moves the
        // inner vectors but keeps their buffers, so earlier tables stay valid; resizing an inner
        // one would break that. cols may hold at most 255 entries, as the copy below is unchecked.
        columnStore_.emplace_back(255);
        auto &store = columnStore_.back();
        for (std::size_t i = 0; i < cols.size(); ++i)
            store[i] = makeColumn(cols[i]);
        t->columns = store.data();
        t->columnCapacity = 255;
        t->columnCount = static_cast<std::uint32_t>(cols.size());
        t->accessLetter = u'U';
        t->shareLetter = u'W';
        VardataHandle &vd = t->vardata;
        vd.database = db_.get();
        vd.table = t.get();
        setText(vd.baseName, 32, u16(name));
        setText(vd.fileName, 32, u16(name + ".vld"));
        setText(vd.path, 256, filePath(name + ".vld"));
        vd.accessLetter = u'U';
        vd.shareLetter = u'W';
        // New tables go to the head of the list, so the last one defined comes first.
        t->next = db_->tables;
        db_->tables = t.get();
        tables_.push_back(std::move(t));
        return tables_.back().get();
    }

    std::u16string filePath(const std::string &name) const
    {
        return container_ ? u16("/" + name) : u16(dir_.file(name));
    }

    // Whole file contents, wherever the file lives.
    std::vector<std::uint8_t> readFile(const std::string &name) const
    {
        // Stays empty if the file cannot be opened, so a missing file looks like an empty one.
        std::vector<std::uint8_t> out;
        std::u16string p = filePath(name);
        if (!container_) {
            std::ifstream in(dir_.file(name), std::ios::binary);
            out.assign(std::istreambuf_iterator<char>(in), {});
            return out;
        }
        QfsFile *f = qfs_openW(db_->volume, p.c_str(), QFS_O_RDONLY, 0);
        if (f == QFS_BAD_FILE)
            return out;
        std::uint8_t buf[4096];
        for (;;) {
            int32_t n = qfs_read(f, buf, sizeof buf);
            if (n <= 0)
                break;
            out.insert(out.end(), buf, buf + n);
        }
        qfs_close(f);
        return out;
    }

    // Old contents are dropped first in both places, so shorter data leaves no old tail.
    void writeFile(const std::string &name, const std::vector<std::uint8_t> &bytes) const
    {
        std::u16string p = filePath(name);
        if (!container_) {
            std::ofstream o(dir_.file(name), std::ios::binary | std::ios::trunc);
            o.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
            return;
        }
        QfsFile *f = qfs_openW(db_->volume, p.c_str(), QFS_O_RDWR | QFS_O_CREAT | QFS_O_TRUNC, 6);
        ASSERT_NE(f, QFS_BAD_FILE);
        ASSERT_EQ(int32_t(bytes.size()), qfs_write(f, bytes.data(), uint32_t(bytes.size())));
        qfs_close(f);
    }

    std::size_t fileSize(const std::string &name) const { return readFile(name).size(); }

    DatabaseHandle *db() { return db_.get(); }
    bool container() const { return container_; }

private:
    // Declared first and so destroyed last, after the records that use its paths.
    TempDir dir_;
    bool container_;
    std::unique_ptr<DatabaseHandle> db_;
    std::vector<std::unique_ptr<TableHandle>> tables_;
    std::vector<std::vector<TableColumn>> columnStore_;
};

// Copying allows any offset, aligned or not, and reads in host byte order; off + 4 must not exceed
// the size of b.
inline std::uint32_t u32At(const std::vector<std::uint8_t> &b, std::size_t off)
{
    std::uint32_t v;
    std::memcpy(&v, &b[off], 4);
    return v;
}

} // namespace tabletest
