// Puts an access file of arbitrary name and content in a database's folder
// and runs everything that looks at access files: counting the users, the
// open check in each mode, the owner read from the content, writing and
// deleting the database's own file, and removing stale ones.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "FuzzScratch.h"
#include "karstx/core/database/KarstAccessFiles.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/interface/KarstTypes.h"
#include "records/KarstRecords.h"

using namespace karstx;

namespace {

// Everything in the folder but the project file goes.
void clearFolder(const std::string &dir)
{
    if (DIR *d = ::opendir(dir.c_str())) {
        while (dirent *e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != ".." && n != "Home.pjd")
                ::unlink((dir + "/" + n).c_str());
        }
        ::closedir(d);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::u16string project = fuzzscratch::scratchPath("fuzz_access_file", "Home.pjd");
    static const std::string folder = [] {
        std::string p(project.begin(), project.end());
        return p.substr(0, p.rfind('/') + 1);
    }();
    if (size < 1)
        return 0;
    // The first byte gives the name's length; the name keeps to letters,
    // digits and dots, then ".daf".
    std::size_t n = std::min<std::size_t>(data[0] % 24, size - 1);
    std::string name;
    for (std::size_t i = 0; i < n; ++i) {
        char c = static_cast<char>(data[1 + i]);
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '.') ? c : 'x';
    }
    name += ".daf";
    clearFolder(folder);
    fuzzscratch::writeInput(folder + name, data + 1 + n, size - 1 - n);

    DatabaseHandle db{};
    db.catalogFile = -1;
    db.nameLengthLimit = 31;
    SetText(db.folder, 256, std::u16string(folder.begin(), folder.end()));
    SetText(db.fileName, 32, u"Home.pjd");
    SetText(db.name, 32, u"Home");
    SetText(db.appName, 40, u"Orvo");
    std::int32_t e = 0, s = 0, v = 0;
    CountAccessFiles(&db, &e, &s, &v);
    for (std::int32_t mode : {OPEN_EXCLUSIVE, OPEN_SHARED, OPEN_VIEW, OPEN_READONLY})
        CheckOpenUsers(&db, mode);
    std::u16string path(folder.begin(), folder.end());
    AccessFileDatabaseName(path + std::u16string(name.begin(), name.end()));
    if (WriteAccessFile(&db, OPEN_EXCLUSIVE) == 0)
        DeleteAccessFile(&db);
    RemoveStaleAccessFiles(&db);
    clearFolder(folder);
    return 0;
}
