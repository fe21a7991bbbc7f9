#pragma once
// A small project for the engine's fuzz targets: made once in the run's
// scratch folder with two indexed tables, one of long values, and a few
// rows; its bytes are kept so each input starts from the same file.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "karstx/core/base/EngineInstance.h"
#include "karstx/core/interface/KarstOperations.h"

namespace fuzzproject {

constexpr std::int32_t kCreate = 0x1880; // stagger, 128 MB, 1000 files
constexpr std::int32_t kOpen = 0x2401;   // stagger, huge cache, exclusive

inline std::string narrow(const std::u16string &s) { return std::string(s.begin(), s.end()); }

inline std::string folderOf(const std::u16string &path)
{
    std::string p = narrow(path);
    return p.substr(0, p.rfind('/') + 1);
}

// Everything in the project's folder but the project file goes.
inline void clearFolder(const std::u16string &project)
{
    const std::string dir = folderOf(project), keep = narrow(project).substr(dir.size());
    if (DIR *d = ::opendir(dir.c_str())) {
        while (dirent *e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != ".." && n != keep)
                ::unlink((dir + n).c_str());
        }
        ::closedir(d);
    }
}

// The engine unloads the driver when its last instance goes; the fuzzer's
// counters of the library must stay mapped, so the run holds it loaded.
inline void holdDriver()
{
    static void *held = [] {
        char exe[4096] = {};
        ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string dir = n > 0 ? std::string(exe, std::size_t(n)) : std::string();
        dir = dir.substr(0, dir.rfind('/') + 1);
        return ::dlopen((dir + "libkarst2nt.so").c_str(), RTLD_NOW);
    }();
    (void)held;
}

inline std::vector<std::uint8_t> fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The project's bytes, made at the path on the first call.
inline const std::vector<std::uint8_t> &templateProject(const std::u16string &path)
{
    static const std::vector<std::uint8_t> bytes = [&] {
        using namespace karstx;
        holdDriver();
        fuzzscratch::writeInput(path, nullptr, 0);
        std::int32_t hinst = 0, hdb = 0, t1 = 0, t2 = 0;
        CreateInstance(&hinst);
        ops::CreateDb(hinst, path.c_str(), u"2", u"karst2", kCreate);
        ops::OpenDb(hinst, path.c_str(), kOpen, u"Orvo", u"", u"", nullptr, &hdb);
        ops::CreateTable(hdb, u"T1", u"K counter, A integer, S char(8), T longvarchar, Y longvarbinary", 0, &t1);
        ops::CreateIndex(t1, u"ByA", u"A", 0);
        ops::CreateTable(hdb, u"T2", u"U integer, D date", 0, &t2);
        ops::CreateIndex(t2, u"ByU", u"U", 1);
        for (int i = 0; i < 12; ++i) {
            std::u16string n = std::u16string(u"A=") + char16_t(u'0' + i % 10) + u", S='r', T='text'";
            ops::k_insert(t1, n.c_str());
            std::u16string u = std::u16string(u"U=") + char16_t(u'0' + i % 10) + char16_t(u'0' + i / 10);
            ops::k_insert(t2, u.c_str());
        }
        ops::CloseDb(hdb);
        ShutdownInstance(hinst);
        clearFolder(path);
        return fileBytes(narrow(path));
    }();
    return bytes;
}

} // namespace fuzzproject
