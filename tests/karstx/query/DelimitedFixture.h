#pragma once
// Tables written out as delimited text or HTML and read back: files in the
// test's folder, rows as raw column values, texts as the engine stores them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "SelectFixture.h"
#include "karstx/core/rows/KarstDataSets.h"

namespace delimitedfixture {

using namespace karstx;
using Bytes = std::vector<unsigned char>;

inline std::string narrow(const std::u16string &s)
{
    std::string out;
    for (char16_t c : s)
        out += static_cast<char>(c);
    return out;
}

// Hexadecimal of a long binary value as data sets take it: the length word
// (little-endian) first.
inline std::u16string longBinaryHex(const Bytes &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string s;
    std::uint32_t n = static_cast<std::uint32_t>(bytes.size());
    for (int k = 0; k < 4; ++k) {
        unsigned char b = static_cast<unsigned char>(n >> (8 * k));
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    for (unsigned char b : bytes) {
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    return dbfixture::u16(s);
}

class DelimitedTest : public selectfixture::SelectTest {
protected:
    std::u16string file(const std::string &name) const { return dbfixture::u16(path(name)); }

    void write(const std::string &name, const std::string &bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string read(const std::string &name) const
    {
        Bytes b = dbfixture::fileBytes(path(name));
        return std::string(b.begin(), b.end());
    }
    bool exists(const std::string &name) const { return std::ifstream(path(name)).good(); }

    std::int32_t table(const char16_t *name, const char16_t *spec)
    {
        std::int32_t h = 0;
        EXPECT_EQ(ops::CreateTable(hdb, name, spec, 0, &h), 0) << narrow(spec);
        return h;
    }

    // Every value of every row, in column order, as the engine gives it.
    std::vector<std::vector<Bytes>> rows(std::int32_t hTable)
    {
        std::int32_t h = select(u"*", 0, -1, nullptr, hTable);
        std::int32_t n = -1, columns = -1;
        EXPECT_EQ(ops::QuerySelectCount(h, &n, &columns), 0);
        std::vector<std::vector<Bytes>> all;
        for (std::int32_t r = 0; r < n; ++r) {
            std::vector<Bytes> row;
            for (std::int32_t c = 1; c <= columns; ++c) {
                std::u16string name = dbfixture::u16(std::to_string(c));
                Bytes value(1 << 16, 0);
                std::int32_t got = static_cast<std::int32_t>(value.size());
                EXPECT_EQ(ops::FetchResultColumn(h, r, name.c_str(), value.data(), &got, false), 0);
                value.resize(static_cast<std::size_t>(got));
                row.push_back(value);
            }
            all.push_back(row);
        }
        return all;
    }

    // The rows of two tables differ nowhere; the first difference is told
    // by row and column.
    static std::string difference(const std::vector<std::vector<Bytes>> &a,
                                  const std::vector<std::vector<Bytes>> &b)
    {
        if (a.size() != b.size())
            return "row counts " + std::to_string(a.size()) + " and " + std::to_string(b.size());
        for (std::size_t r = 0; r < a.size(); ++r)
            for (std::size_t c = 0; c < a[r].size() && c < b[r].size(); ++c)
                if (a[r][c] != b[r][c]) {
                    auto hex = [](const Bytes &v) {
                        std::string s;
                        char buf[4];
                        for (unsigned char x : v) {
                            std::snprintf(buf, sizeof buf, "%02X", x);
                            s += buf;
                        }
                        return s;
                    };
                    return "row " + std::to_string(r) + " column " + std::to_string(c + 1) + ": " + hex(a[r][c]) +
                           " / " + hex(b[r][c]);
                }
        return "";
    }
};

} // namespace delimitedfixture
