#pragma once
// Scratch files for the fuzz targets: the input goes to a file in a private
// folder, and the file and folder are removed when the run ends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzzscratch {

// The path of name inside a folder made for this run (prefix names it).
// Made once per run: later calls return the first path.
inline std::u16string scratchPath(const char *prefix, const char *name)
{
    static std::string dir, file;
    if (dir.empty()) {
        std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
        const char *d = mkdtemp(tmpl.data());
        dir = d ? d : ".";
        file = dir + "/" + name;
        if (d)
            std::atexit([] {
                unlink(file.c_str());
                rmdir(dir.c_str());
            });
    }
    return std::u16string(file.begin(), file.end());
}

// Puts the input into the file at path; false when it cannot be made.
inline bool writeInput(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
}

inline bool writeInput(const std::u16string &path, const uint8_t *data, size_t size)
{
    return writeInput(std::string(path.begin(), path.end()), data, size);
}

} // namespace fuzzscratch
