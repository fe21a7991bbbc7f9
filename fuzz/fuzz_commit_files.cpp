// The files of a commit as a later opening meets them: arbitrary bytes as
// the commit marker inside the project, as the undo file a marker names,
// or as the journal a commit replays. Whatever they hold, the opening or
// the commit answers a code and no file outside the folder is named.
#include <cstdint>
#include <string>

#include "FuzzProject.h"
#include "karst2nt/volume/qfs.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/txn/KarstTransactions.h"
#include "karstx/core/txn/KarstTxnInternal.h"

using namespace karstx;

namespace {

void writeInside(DatabaseHandle *db, const std::u16string &path, const uint8_t *data, size_t size)
{
    auto open = DriverProc<decltype(&qfs_openW)>(db, QFS_OPEN);
    auto write = DriverProc<decltype(&qfs_write)>(db, QFS_WRITE);
    auto close = DriverProc<decltype(&qfs_close)>(db, QFS_CLOSE);
    QfsFile *f = open(db->volume, path.c_str(), QFS_O_RDWR | QFS_O_CREAT | QFS_O_TRUNC, 6);
    if (f == QFS_BAD_FILE)
        return;
    if (size)
        write(f, data, static_cast<std::uint32_t>(size));
    close(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::u16string project = fuzzscratch::scratchPath("fuzz_commit_files", "Home.pjd");
    const std::vector<std::uint8_t> &pristine = fuzzproject::templateProject(project);
    if (size < 1)
        return 0;
    const int kind = data[0] % 3;
    ++data;
    --size;
    fuzzproject::clearFolder(project);
    fuzzscratch::writeInput(project, pristine.data(), pristine.size());
    const std::u16string folder = project.substr(0, project.rfind(u'/') + 1);

    std::int32_t hinst = 0, hdb = 0;
    CreateInstance(&hinst);
    if (ops::OpenDb(hinst, project.c_str(), fuzzproject::kOpen, u"Orvo", u"", u"", nullptr, &hdb) == 0) {
        auto *db = static_cast<DatabaseHandle *>(handleRecord(hdb));
        if (kind == 0) {
            writeInside(db, CommitMarkerPath(db), data, size);
        } else if (kind == 1) {
            txn::Marker m;
            m.journalPath = folder + u"tr.tlg";
            m.undoPath = folder + u"tru.tlg";
            m.tables = {u"T1", u"T2"};
            txn::writeMarker(db, m);
            fuzzscratch::writeInput(folder + u"tru.tlg", data, size);
        } else {
            std::int32_t htrans = 0, ht = 0;
            ops::GetTableHandle(hdb, u"T1", &ht);
            if (ops::StartTransaction(hdb, u"fuzz", &htrans) == 0) {
                // Both tables join, so the journal's slots name them.
                ops::k_insert(ht, u"A=1");
                std::int32_t ht2 = 0;
                ops::GetTableHandle(hdb, u"T2", &ht2);
                ops::k_insert(ht2, u"U=99");
                auto *t = static_cast<TransactionHandle *>(handleRecord(htrans));
                std::u16string journal = t->journalPath;
                fuzzscratch::writeInput(journal, data, size);
                ops::Commit(htrans);
            }
        }
        ops::CloseDb(hdb);
        hdb = 0;
        if (kind != 2 && ops::OpenDb(hinst, project.c_str(), fuzzproject::kOpen, u"Orvo", u"", u"", nullptr, &hdb) == 0)
            ops::CloseDb(hdb);
    }
    ShutdownInstance(hinst);
    fuzzproject::clearFolder(project);
    return 0;
}
