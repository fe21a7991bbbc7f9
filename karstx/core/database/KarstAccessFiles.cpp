/*
 * Tells other processes who has a database open by keeping small ".daf" files in its folder.
 * WriteAccessFile creates a file for the open mode and leaves its descriptor in gHeld, where it
 * stays open until RemoveAccessFile deletes the file and closes it. CountAccessFiles and
 * CheckOpenUsers read the folder back: a file that no process holds open is removed on the way,
 * and the others are sorted by first letter and, for exclusive files, by the database name written
 * inside. File names and contents must therefore keep the form that the reading side expects.
 */
#include "karstx/core/database/KarstAccessFiles.h"

#include <unistd.h>

#include <ctime>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include "karstx/core/base/KarstFormat.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstPlatform.h"
#include "karstx/core/database/KarstCatalog.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/interface/KarstTypes.h"
#include "records/KarstWriteHook.h"

namespace karstx {

namespace {

// A limit of zero stands for 31, the longest name that fits a 32-unit field with its terminator.
int limitOf(const DatabaseHandle *db) { return db->nameLengthLimit ? static_cast<int>(db->nameLengthLimit) : 31; }

// Cuts the base, never the extension, to keep the whole name within the limit: with a limit of 31
// the base keeps 27 characters, and ".daf" takes the other four.
std::u16string withDaf(const DatabaseHandle *db, std::u16string base)
{
    std::size_t room = static_cast<std::size_t>(std::max(0, limitOf(db) - 4));
    if (base.size() > room)
        base.resize(room);
    return base + u".daf";
}

std::u16string folderOf(const DatabaseHandle *db) { return Text(db->folder, 256); }

// An access file stays open, its share locks held, while its database is
// open: a file that nobody holds was left by a process that is gone.
std::mutex gHeldMutex;
// Keyed by the full path, folder and name joined, so a release must build the path exactly as
// WriteAccessFile did. Guarded by gHeldMutex.
std::map<std::u16string, int> gHeld; // path -> descriptor

// Takes ownership of the descriptor. One already recorded under the same path is closed first, or
// it would leak when the entry is overwritten.
void holdFile(const std::u16string &path, int fd)
{
    std::lock_guard g(gHeldMutex);
    if (auto it = gHeld.find(path); it != gHeld.end())
        CloseFileHandle(it->second);
    gHeld[path] = fd;
}

void releaseFile(const std::u16string &path)
{
    std::lock_guard g(gHeldMutex);
    if (auto it = gHeld.find(path); it != gHeld.end()) {
        CloseFileHandle(it->second);
        gHeld.erase(it);
    }
}

// A left file (its holder gone) is removed; true when it is gone.
bool removedWhenStale(const std::u16string &path)
{
    if (FileHeldOpen(path.c_str()))
        return false;
    // A failed removal still counts as gone when the path no longer exists, for instance because
    // another process removed the file first.
    return RemoveFile(path.c_str()) == 0 || CheckFileAccess(path.c_str(), 0) != 0;
}

// Collects the bare names before anything is done with them, so callers can delete files from the
// result without disturbing a running search. A folder without matches gives an empty list.
std::vector<std::u16string> listDafFiles(const DatabaseHandle *db)
{
    std::vector<std::u16string> names;
    FindRecord rec;
    std::u16string pattern = folderOf(db) + u"*.daf";
    std::intptr_t h = FindFirst(pattern.c_str(), &rec);
    if (h == -1)
        return names;
    do {
        if (!(rec.attrib & kFileAttrDirectory))
            names.push_back(rec.name);
    } while (FindNext(h, &rec) == 0);
    FindClose(h);
    return names;
}

// Win32 file-name matching: '?' is any one character, or none at the end.
bool matchPattern(const std::u16string &pattern, const std::u16string &name)
{
    // Folds only the ASCII letters; other characters must match exactly.
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    std::size_t dot = pattern.rfind(u'.');
    std::size_t ndot = name.rfind(u'.');
    if (dot == std::u16string::npos || ndot == std::u16string::npos)
        return false;
    std::u16string pb = pattern.substr(0, dot), pe = pattern.substr(dot);
    std::u16string nb = name.substr(0, ndot), ne = name.substr(ndot);
    if (pe.size() != ne.size())
        return false;
    for (std::size_t i = 0; i < pe.size(); ++i)
        if (lower(pe[i]) != lower(ne[i]))
            return false;
    if (nb.size() > pb.size())
        return false;
    for (std::size_t i = 0; i < pb.size(); ++i) {
        if (i >= nb.size())
            return pb.find_first_not_of(u'?', i) == std::u16string::npos;
        if (pb[i] != u'?' && lower(pb[i]) != lower(nb[i]))
            return false;
    }
    return true;
}

// An exclusive access file that names another database does not count.
bool belongsToOther(const DatabaseHandle *db, const std::u16string &path)
{
    // A file that cannot be read, or does not begin as AccessFileText writes it, gives an empty
    // owner and so is not treated as another database's.
    std::u16string owner = AccessFileDatabaseName(path);
    return !owner.empty() && CompareNoCase(owner.c_str(), db->name) != 0;
}

} // namespace

// The first letter of the database name gives way to "e", so "Home" and "Rome" share one name.
// That clash is why WriteAccessFile has numbered names and why the content is compared as well.
std::u16string ExclusiveAccessFileName(const DatabaseHandle *db)
{
    std::u16string name = Text(db->name, 32);
    return withDaf(db, u"e" + (name.empty() ? std::u16string() : name.substr(1)));
}

std::u16string AccessFileDatabaseName(const std::u16string &path)
{
    int err = 0;
    // Denies nothing to others, since the owner normally still has the file open with writes
    // denied.
    int fd = OpenFileHandle(path.c_str(), kOpenRead, kShareDenyNone, &err);
    if (fd < 0)
        return {};
    // 256 bytes hold 128 characters, enough for the ten of the lead, a name of up to 31 and the
    // closing quote.
    unsigned char buf[256];
    ssize_t n = ::read(fd, buf, sizeof buf);
    CloseFileHandle(fd);
    if (n <= 0)
        return {};
    std::u16string text;
    // Characters are stored low byte first, as WriteAccessFile puts them out; an odd last byte is
    // dropped.
    for (ssize_t i = 0; i + 1 < n; i += 2)
        text += static_cast<char16_t>(buf[i] | buf[i + 1] << 8);
    const std::u16string lead = u"Database \"";
    if (text.compare(0, lead.size(), lead) != 0)
        return {};
    std::size_t end = text.find(u'"', lead.size());
    if (end == std::u16string::npos)
        return {};
    return text.substr(lead.size(), end - lead.size());
}

std::u16string AccessFileText(const DatabaseHandle *db, const char16_t *accessWord)
{
    TimeParts parts;
    LocalTimeParts(CurrentTime(nullptr), &parts);
    char16_t when[40] = {};
    FormatCtimeWide(parts, when);
    std::u16string date = when;
    // The ctime form ends in a line break, which would split the last line, as the format below
    // adds its own.
    while (!date.empty() && (date.back() == u'\n' || date.back() == u'\r'))
        date.pop_back();
    return FormatWideString(u"Database \"%s\" opened for \"%s\" access by\r\n   application \"%s\" on %s\r\n",
                            db->name, accessWord, db->appName, date.c_str());
}

// Read-only and remote opens succeed without a file. On success the file stays open through
// holdFile; on each failure after a name was tried, accessFileName is emptied so that
// DeleteAccessFile has nothing to act on.
std::int32_t WriteAccessFile(DatabaseHandle *db, std::int32_t mode)
{
    if ((mode & OPEN_READONLY) || (db->flags & DBF_REMOTE))
        return DBSUCCESS;
    // Seeded with the process id, so that processes that collide tend to sleep for different
    // times.
    std::minstd_rand random(static_cast<std::uint32_t>(::getpid()));
    enum { Exclusive, Shared, View } kind = (mode & OPEN_EXCLUSIVE) ? Exclusive : (mode & OPEN_SHARED) ? Shared : View;
    const char16_t *word = kind == Exclusive ? u"EXCLUSIVE" : kind == Shared ? u"SHARED" : u"VIEW";
    std::u16string exclusiveBase = ExclusiveAccessFileName(db);
    // Takes the ".daf" off again, leaving a base to which a number can be added.
    exclusiveBase.resize(exclusiveBase.size() - 4);
    int number = 1;
    for (std::uint32_t attempt = 0;; ++attempt) {
        std::u16string name;
        if (kind == Exclusive) {
            name = withDaf(db, exclusiveBase);
            if (number > 1) {
                std::u16string digits = FormatWideString(u"%d", number);
                std::u16string base = exclusiveBase;
                // The digits take their room from the base: with a limit of 31 and number 12, the
                // base keeps 31 - 4 - 2 = 25 characters.
                std::size_t room = static_cast<std::size_t>(std::max(0, limitOf(db) - 4 - int(digits.size())));
                if (base.size() > room)
                    base.resize(room);
                name = base + digits + u".daf";
            }
        } else {
            // Time, thread, process and attempt are summed, so each retry gets a new name even
            // within one second.
            std::uint64_t sum = static_cast<std::uint64_t>(std::time(nullptr)) + CurrentThreadId() +
                                static_cast<std::uint64_t>(::getpid()) + attempt;
            char16_t hex[40];
            FormatUInt64Wide(sum, hex, 16);
            std::u16string h = hex;
            // Reversed, the fastest changing digit comes first: 1234 becomes "4321". If withDaf
            // has to cut the name, it loses the slow high digits.
            std::u16string rev(h.rbegin(), h.rend());
            name = withDaf(db, (kind == Shared ? u"s" : u"v") + rev);
        }
        SetText(db->accessFileName, 32, name);
        std::u16string path = folderOf(db) + name;
        int err = 0;
        int fd = OpenFileHandle(path.c_str(), kOpenReadWrite | kOpenCreate | kOpenExclusive, kShareDenyWrite, &err);
        // The create fails on an existing file. If nobody holds that file it is removed, and the
        // same name is tried once more.
        if (fd < 0 && CheckFileAccess(path.c_str(), 0) == 0 && removedWhenStale(path))
            fd = OpenFileHandle(path.c_str(), kOpenReadWrite | kOpenCreate | kOpenExclusive, kShareDenyWrite, &err);
        if (fd < 0) {
            // An exclusive file left by a database whose name differs only in
            // its first letter is not ours: take the next free name.
            if (kind == Exclusive && number < 99 && CheckFileAccess(path.c_str(), 0) == 0 && belongsToOther(db, path)) {
                ++number;
                continue;
            }
            // An exclusive opener gives up at once, since its name is fixed and in use. Shared and
            // view openers go on with new names, sleeping less than a second between tries, until
            // attempt 120 has failed too.
            if (kind == Exclusive || attempt >= 120) {
                db->accessFileName[0] = 0;
                return DBERR_CREATING_DAF;
            }
            SleepMs(static_cast<std::uint32_t>(random() % 1000));
            continue;
        }
        std::u16string text = AccessFileText(db, word);
        std::vector<unsigned char> bytes;
        for (char16_t c : text) {
            bytes.push_back(static_cast<unsigned char>(c));
            bytes.push_back(static_cast<unsigned char>(c >> 8));
        }
        writehook::beforeFileWrite();
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // A short write is a failure as well: a file cut off in the middle could not be relied on
        // to name its database.
        if (n != static_cast<ssize_t>(bytes.size())) {
            RemoveFile(path.c_str());
            CloseFileHandle(fd);
            db->accessFileName[0] = 0;
            return DBERR_CRT_IO;
        }
        holdFile(path, fd);
        return DBSUCCESS;
    }
}

// Shared and view are counts, while exclusive is only 0 or 1. Counting has a side effect: files
// whose holder is gone are deleted.
void CountAccessFiles(DatabaseHandle *db, std::int32_t *exclusive, std::int32_t *shared, std::int32_t *view)
{
    *exclusive = *shared = *view = 0;
    std::u16string own = ExclusiveAccessFileName(db);
    std::u16string stem = own.substr(0, own.size() - 4);
    for (const std::u16string &name : listDafFiles(db)) {
        if (removedWhenStale(folderOf(db) + name))
            continue;
        char16_t first = name.empty() ? 0 : name[0];
        if (first == u'S' || first == u's')
            ++*shared;
        else if (first == u'V' || first == u'v')
            ++*view;
        // The exclusive file of this database: its name (or the numbered
        // form used when another database holds that name) and its content.
        bool candidate = CompareNoCase(name.c_str(), own.c_str()) == 0;
        // With the stem "eome", "eome2.daf" has the middle "2" and is a candidate; "eomes.daf" is
        // not, as its middle is no number.
        if (!candidate && name.size() > stem.size() + 4 && CompareNoCase(name.substr(0, stem.size()).c_str(), stem.c_str()) == 0) {
            std::u16string middle = name.substr(stem.size(), name.size() - stem.size() - 4);
            candidate = middle.find_first_not_of(u"0123456789") == std::u16string::npos &&
                        CompareNoCase(name.substr(name.size() - 4).c_str(), u".daf") == 0;
        }
        if (candidate && !belongsToOther(db, folderOf(db) + name))
            *exclusive = 1;
    }
}

// The bits are tested in this order, so a mode with both the shared and the read-only bit follows
// the shared rule. Exclusive and plain read-only need a folder without any live access file;
// shared and view only need no exclusive one.
std::int32_t CheckOpenUsers(DatabaseHandle *db, std::int32_t mode)
{
    std::int32_t e = 0, s = 0, v = 0;
    CountAccessFiles(db, &e, &s, &v);
    if (mode & OPEN_EXCLUSIVE)
        return e || s || v ? DBERR_ACCESS_DENIED : DBSUCCESS;
    if (mode & (OPEN_SHARED | OPEN_VIEW))
        return e ? DBERR_ACCESS_DENIED : DBSUCCESS;
    if (mode & OPEN_READONLY)
        return e || s || v ? DBERR_ACCESS_DENIED : DBSUCCESS;
    return DBERR_INVALID_OPENMODE;
}

// Does not ask whether a matching file is still held, unlike CountAccessFiles, so it belongs where
// nobody else can have the database open.
void RemoveStaleAccessFiles(DatabaseHandle *db)
{
    std::u16string file = Text(db->fileName, 32);
    std::u16string rest = file.empty() ? std::u16string() : file.substr(1);
    std::size_t dot = rest.rfind(u'.');
    if (dot != std::u16string::npos)
        rest.resize(dot);
    int limit = limitOf(db);
    // For "home.dbd" and a limit of 31 the pattern is "?ome", cut at 25 and filled with "?" up to
    // 27 characters. At least two places stay free after the name, room for the numbers up to 99
    // that WriteAccessFile may add.
    std::size_t cut = static_cast<std::size_t>(std::max(0, limit - 6));
    std::u16string pattern = u"?" + rest;
    if (pattern.size() > cut)
        pattern.resize(cut);
    while (pattern.size() < static_cast<std::size_t>(std::max(0, limit - 4)))
        pattern += u'?';
    pattern += u".daf";
    for (const std::u16string &name : listDafFiles(db)) {
        if (!matchPattern(pattern, name))
            continue;
        // Only a regular file can be an access file left over: a FIFO,
        // device or link of that name is someone else's and stays.
        std::u16string path = folderOf(db) + name;
        if (IsRegularFile(path.c_str()) && !belongsToOther(db, path))
            RemoveFile(path.c_str());
    }
}

// The file is deleted while its descriptor is still open and only then let go, so it never lies in
// the folder unheld, where another process would take it for a left one.
void RemoveAccessFile(const DatabaseHandle *db, const char16_t *name)
{
    std::u16string path = folderOf(db) + Text(name, 32);
    RemoveHeldFile(path.c_str());
    releaseFile(path);
}

// An empty name means that no file was written, as after a read-only open, and makes a second call
// harmless.
void DeleteAccessFile(DatabaseHandle *db)
{
    if (!db->accessFileName[0])
        return;
    RemoveAccessFile(db, db->accessFileName);
    db->accessFileName[0] = 0;
}

} // namespace karstx
