#include "services/search/page_index.h"

#include "services/search/page_text.h"
#include "store/format.h"
#include "store/pages.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <xapian.h>

namespace pv::search {
namespace {

// Raised whenever what the index records or how it is built changes: an
// index of another format version is rebuilt.
constexpr const char* kFormatVersion = "2";
constexpr const char* kVersionKey = "pagevault-format";
constexpr const char* kIdentityKey = "pagevault-container";
// The container file (device and inode) and its directory offset when the
// index was last brought up to date. Stored bytes are only ever appended to
// one file, so while both stand the offset and length of an entry tell its
// bytes; a new file (a compaction, a copy put in its place) or a directory
// offset that went back (an undone change, whose room later additions reuse)
// may put other bytes under an old offset, and every page is read again.
constexpr const char* kFileKey = "pagevault-file";
constexpr const char* kOffsetKey = "pagevault-directory-offset";
constexpr const char* kOffMarker = "off";
constexpr const char* kRecheckMarker = "recheck";
constexpr const char* kDatabaseFolder = "db";
constexpr const char* kLockFile = "lock";
// The real path of the container, for listing what is indexed.
constexpr const char* kContainerFile = "container";
constexpr const char* kSampleKey = "pagevault-first-bytes";

// The values each page's document carries.
constexpr Xapian::valueno kSlotName = 0;  // the entry name
constexpr Xapian::valueno kSlotKey = 1;   // what identifies the stored bytes
constexpr Xapian::valueno kSlotHash = 2;  // a hash of the bytes read

// Writes are made durable in batches: a cancelled or interrupted update keeps
// the pages done before the last batch.
constexpr std::size_t kBatchPages = 1000;
constexpr std::size_t kBatchText = std::size_t{64} << 20;
// Titles count more than body text when ranking.
constexpr Xapian::termcount kTitleWeight = 5;
constexpr std::size_t kSnippetLength = 240;

std::uint64_t fnv1a(std::string_view bytes, std::uint64_t h = 0xcbf29ce484222325ULL) {
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

std::string hex(std::uint64_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = digits[v & 15];
    return out;
}

std::string realPathOf(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// The real path of a container, also after its file is gone: its folder's real
// path and its own name, which is what the real path of the file was.
std::string containerRealPath(const std::string& path) {
    if (std::string real = realPathOf(path); !real.empty()) return real;
    const std::filesystem::path given(path);
    const std::string name = given.filename().string();
    if (name.empty() || name == "." || name == "..") return {};
    const std::string parent = given.parent_path().empty() ? "." : given.parent_path().string();
    const std::string folder = realPathOf(parent);
    if (folder.empty()) return {};
    return (folder == "/" ? "" : folder) + "/" + name;
}

Status systemError(Reason reason, const std::string& path, int error) {
    return Status::error(Code::ioError, reason, path, std::strerror(error));
}

// The index's folders and files are checked as they are used: every folder a
// real folder of this user's, private; every file a regular file of this
// user's. Nobody else can put anything inside a private folder of the user's,
// so what was checked stays so. A link, a FIFO (which would hang the opening)
// or another user's file is refused, never followed or opened.
Status checkPath(const std::string& path, const struct stat& st, bool folder) {
    if (S_ISLNK(st.st_mode)) return Status::error(Code::refused, Reason::indexPathLink, path);
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
        return Status::error(Code::refused, Reason::indexPathNotFile, path);
    }
    if (st.st_uid != ::geteuid()) {
        return Status::error(Code::refused, Reason::indexPathForeign, path);
    }
    return {};
}

// A private folder of the user's at path; *exists false when there is none.
// One of the user's own with other permissions is made private.
Status checkFolder(const std::string& path, bool* exists = nullptr) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        const int error = errno;
        if (exists) *exists = false;
        if (error == ENOENT) return {};
        return Status::error(Code::ioError, Reason::indexFolderLocked, path, std::strerror(error));
    }
    if (exists) *exists = true;
    PV_RETURN_IF_ERROR(checkPath(path, st, true));
    if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
        return systemError(Reason::cannotSetMode, path, errno);
    }
    return {};
}

// A file of the index, when there is one, is a regular file of the user's.
Status checkFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return Status::error(Code::ioError, Reason::indexFolderLocked, path, std::strerror(errno));
    }
    return checkPath(path, st, false);
}

// The folder of the database and every file in it, before the library opens any.
// A file of the user's where the folder belongs is a damaged index, removed.
Status checkDatabase(const std::string& db) {
    struct stat st {};
    if (::lstat(db.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::unlink(db.c_str()) != 0) {
        return systemError(Reason::cannotRemove, db, errno);
    }
    bool exists = false;
    PV_RETURN_IF_ERROR(checkFolder(db, &exists));
    if (!exists) return {};
    DIR* dir = ::opendir(db.c_str());
    if (!dir)
        return Status::error(Code::ioError, Reason::indexFolderLocked, db, std::strerror(errno));
    Status result;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = db + "/" + name;
        result = checkFile(path);
        if (!result.ok()) break;
        // One of the user's own files without permissions would stop the
        // library as if another program held the index.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && (st.st_mode & 07777) != 0600 &&
            ::chmod(path.c_str(), 0600) != 0) {
            result = systemError(Reason::cannotSetMode, path, errno);
            break;
        }
    }
    ::closedir(dir);
    return result;
}

// A private folder, made when missing.
Status ensurePrivateFolder(const std::string& path) {
    bool exists = false;
    PV_RETURN_IF_ERROR(checkFolder(path, &exists));
    if (exists) return {};
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return systemError(Reason::cannotCreateFolder, path, errno);
    }
    // Made here with the mode asked, or by another of the user's programs at
    // the same moment: checked either way.
    return checkFolder(path);
}

// The cache folder may not exist yet on a new account: its parents are made
// as usual, the folder of indexes itself private.
Status ensureRoot(const std::string& root) {
    std::error_code ec;
    const auto parent = std::filesystem::path(root).parent_path();
    std::filesystem::create_directories(parent, ec);
    if (ec) return Status::error(Code::ioError, Reason::cannotCreateFolder, parent, ec.message());
    return ensurePrivateFolder(root);
}

// The index's folder of a container, checked with the folder of indexes above
// it; *exists false when either is missing.
Status checkIndexFolder(const std::string& root, const std::string& folder, bool* exists) {
    PV_RETURN_IF_ERROR(checkFolder(root, exists));
    if (!*exists) return {};
    return checkFolder(folder, exists);
}

// The index files are created by the library with the process's umask; they
// hold page text and are made private after every write.
void restrictFiles(const std::string& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.is_regular_file(ec) && !entry.is_symlink(ec)) {
            ::chmod(entry.path().c_str(), 0600);
        }
    }
}

// Removes the database folder; what is in it was checked to be files only,
// and a link in its place is removed itself, not followed.
Status removeTree(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) return Status::error(Code::ioError, Reason::cannotRemoveFolder, path, ec.message());
    return {};
}

// A small file of the index folder, written whole; refuses a link or another
// kind of file in its place.
Status writeSmallFile(const std::string& path, std::string_view text) {
    PV_RETURN_IF_ERROR(checkFile(path));
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return systemError(Reason::cannotWrite, path, errno);
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int error = errno;
    ::close(fd);
    if (!written) return systemError(Reason::cannotWrite, path, error);
    return {};
}

std::string readSmallFile(const std::string& path) {
    if (!checkFile(path).ok()) return {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[8192];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// The lock of a container's index folder: held by whoever writes or removes
// the index, so that text is never committed into an index being removed nor
// an index removed under a writer.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock() { release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Code::inUse when another holds it.
    Status take(const std::string& folder) {
        release();
        const std::string path = folder + "/" + kLockFile;
        PV_RETURN_IF_ERROR(checkFile(path));
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd_ < 0) return systemError(Reason::cannotLock, path, errno);
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            release();
            if (error == EWOULDBLOCK) return Status::error(Code::inUse, Reason::inUse, folder);
            return systemError(Reason::cannotLock, path, error);
        }
        return {};
    }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// What tells one container from another at the same path: its real path and
// the parts of its header that never change.
std::string identityOf(const TDV& dv) {
    const TDVHeader& h = dv.header();
    std::string fixed(h.signature.begin(), h.signature.end());
    fixed.append(h.createdDate.begin(), h.createdDate.end());
    fixed += std::to_string(h.version) + "." + std::to_string(h.subVersion);
    return realPathOf(dv.path()) + "\n" + hex(fnv1a(fixed));
}

// What identifies the stored bytes of an entry. Stored bytes are never
// written over in place: an edit stores a new entry, a compaction moves them.
std::string entryKey(const TDVDirectoryItem& item) {
    return std::to_string(item.offset()) + ":" + std::to_string(item.dataLength()) + ":" +
           std::to_string(item.fileSize()) + ":" + item.getCreatedDate() + ":" +
           item.getModifiedDate();
}

// The container file as it stands: which file it is (device, inode and
// birth time), and hashes of its stored bytes. Stored bytes are only
// appended while a file lives, so those before the directory's offset stay;
// another container put at the path, even in the same inode (a copy over
// it) or in a reused one, differs in them unless it holds the very same
// pages there. The first bytes and the last before the offset are hashed:
// a copy that shares its first pages and then went its own way differs in
// the last.
struct FileState {
    std::string key;              // device, inode, birth time; empty when unreadable
    std::uint64_t storedEnd = 0;  // where the stored bytes end (the directory's offset)
    // "end:hash" of the first and the last kSampleBytes before end; empty
    // when they cannot be read.
    std::string sample(std::uint64_t end) const;
    std::string path;
};

constexpr std::uint64_t kSampleBytes = 64 * 1024;

FileState fileStateOf(const TDV& dv) {
    FileState state;
    state.path = dv.path();
    state.storedEnd = dv.header().directoryOffset;
    struct statx sx {};
    if (::statx(AT_FDCWD, dv.path().c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        return state;
    }
    state.key = std::to_string(sx.stx_dev_major) + "." + std::to_string(sx.stx_dev_minor) + ":" +
                std::to_string(sx.stx_ino);
    if (sx.stx_mask & STATX_BTIME) {
        state.key +=
            ":" + std::to_string(sx.stx_btime.tv_sec) + "." + std::to_string(sx.stx_btime.tv_nsec);
    }
    return state;
}

std::string FileState::sample(std::uint64_t end) const {
    const std::uint64_t from = format::kHeaderSize;
    const std::uint64_t length = end > from ? end - from : 0;
    const std::uint64_t head = std::min(kSampleBytes, length);
    const std::uint64_t tail = std::min(kSampleBytes, length);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    std::string bytes;
    bool complete = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    auto readAt = [&](std::uint64_t at, std::uint64_t count) {
        const std::size_t base = bytes.size();
        bytes.resize(base + count);
        std::size_t got = 0;
        while (complete && got < count) {
            const ssize_t n =
                ::pread(fd, bytes.data() + base + got, count - got, static_cast<off_t>(at + got));
            if (n <= 0) complete = false;
            if (n > 0) got += static_cast<std::size_t>(n);
        }
    };
    readAt(from, head);
    readAt(end - tail, tail);
    ::close(fd);
    if (!complete) return {};
    return std::to_string(end) + ":" + hex(fnv1a(bytes)) + hex(fnv1a(bytes, 0x84222325cbf29ce4ULL));
}

Xapian::Stem stemmer() {
    return Xapian::Stem("english");
}

Xapian::TermGenerator termGenerator() {
    Xapian::TermGenerator tg;
    tg.set_flags(Xapian::TermGenerator::FLAG_CJK_NGRAM);
    tg.set_stemmer(stemmer());
    // Words with positions for phrases, their stems without: positions for
    // both would double the largest part of the index and of its build time.
    tg.set_stemming_strategy(Xapian::TermGenerator::STEM_SOME);
    return tg;
}

// A page to index, and the document made of it.
struct PageJob {
    std::size_t work = 0;  // which page of the update
    std::string bytes;
    Xapian::Document doc;
    std::size_t textSize = 0;
};

// Fills job's document with the text extract gives of its bytes; false when
// that fails (memory, or the word splitter), leaving an empty document.
bool makeDocument(Xapian::TermGenerator& tg, PageText (*extract)(std::string_view), PageJob* job) {
    try {
        const PageText text = extract(job->bytes);
        job->doc = Xapian::Document();
        tg.set_document(job->doc);
        tg.index_text(text.title, kTitleWeight);
        tg.increase_termpos(100);
        tg.index_text(text.body);
        tg.set_document(Xapian::Document());
        std::string data = text.title;
        data.push_back('\0');
        data += text.body;
        job->textSize = data.size();
        job->doc.set_data(data);
        return true;
    } catch (const Xapian::Error&) {
    } catch (const std::exception&) {
    }
    tg.set_document(Xapian::Document());
    job->doc = Xapian::Document();
    return false;
}

// Makes documents of pages on worker threads, while the calling thread reads
// the container and writes the index: parsing and word splitting are most of
// the work of indexing. Each worker has its own term generator, and a finished
// document is handed back holding no reference the worker keeps.
class DocumentMaker {
public:
    DocumentMaker() {
        const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < std::min(cores, kMaxWorkers); ++i) {
            workers_.emplace_back([this] { work(); });
        }
    }
    ~DocumentMaker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : workers_) t.join();
    }
    DocumentMaker(const DocumentMaker&) = delete;
    DocumentMaker& operator=(const DocumentMaker&) = delete;

    // Waits while too much is in hand: pages in flight are bounded in number
    // and in bytes, so memory stays bounded whatever the container holds.
    void submit(PageJob job) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] {
            return inFlight_ == 0 ||
                   (inFlight_ < 2 * workers_.size() && bytesInFlight_ < kMaxBytesInFlight);
        });
        ++inFlight_;
        bytesInFlight_ += job.bytes.size();
        todo_.push_back(std::move(job));
        wake_.notify_one();
    }

    // A finished job, waiting for one when wait is true and any is in flight.
    bool next(PageJob* out, bool wait) {
        std::unique_lock lock(mutex_);
        if (wait) done_.wait(lock, [&] { return !finished_.empty() || inFlight_ == 0; });
        if (finished_.empty()) return false;
        *out = std::move(finished_.front());
        finished_.pop_front();
        return true;
    }

private:
    static constexpr unsigned kMaxWorkers = 4;
    static constexpr std::size_t kMaxBytesInFlight = std::size_t{64} << 20;

    void work() {
        Xapian::TermGenerator tg = termGenerator();
        for (;;) {
            PageJob job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || !todo_.empty(); });
                if (stopping_) return;
                job = std::move(todo_.front());
                todo_.pop_front();
            }
            const std::size_t size = job.bytes.size();
            // A page the parser cannot take is read by the plain pass; one
            // that fails even so is indexed empty, so that it is not tried
            // again at every update.
            if (!makeDocument(tg, extractPageText, &job) &&
                !makeDocument(tg, extractPlainText, &job)) {
                job.doc = Xapian::Document();
                job.textSize = 0;
            }
            job.bytes = std::string();
            {
                std::lock_guard lock(mutex_);
                finished_.push_back(std::move(job));
                --inFlight_;
                bytesInFlight_ -= size;
            }
            done_.notify_one();
            room_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;  // work to do, or stopping
    std::condition_variable done_;  // a job finished
    std::condition_variable room_;  // room for another job
    std::deque<PageJob> todo_;
    std::deque<PageJob> finished_;
    std::size_t inFlight_ = 0;  // submitted and not yet finished
    std::size_t bytesInFlight_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

Status xapianError(const Xapian::Error& e, const std::string& where) {
    return Status::error(Code::ioError, Reason::cannotRead, where,
                         e.get_type() + std::string(": ") + e.get_msg());
}

// Turns the library's snippet (HTML-escaped, matches between \1 and \2) into
// plain text and the byte ranges of the matches, neighbouring ones joined.
void decodeSnippet(const std::string& in, Hit* hit) {
    std::string& out = hit->snippet;
    std::size_t markStart = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\x01') {
            markStart = out.size();
        } else if (c == '\x02') {
            if (!hit->marks.empty() && hit->marks.back().second == markStart) {
                hit->marks.back().second = out.size();
            } else if (out.size() > markStart) {
                hit->marks.emplace_back(markStart, out.size());
            }
        } else if (c == '&') {
            static const std::pair<std::string_view, char> entities[] = {
                {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}};
            bool done = false;
            for (const auto& [entity, ch] : entities) {
                if (std::string_view(in).substr(i).starts_with(entity)) {
                    out.push_back(ch);
                    i += entity.size() - 1;
                    done = true;
                    break;
                }
            }
            if (!done) out.push_back(c);
        } else {
            out.push_back(c);
        }
    }
}

struct Synced {
    std::string fileKey;
    std::string sample;
    std::uint64_t directoryOffset = 0;
    std::uint64_t revision = 0;
    bool operator==(const Synced&) const = default;
};

struct Recorded {
    Xapian::docid id = 0;
    std::string key;
    std::string hash;
};

// Where the stored bytes a recorded sample covers end; 0 when none is recorded.
std::uint64_t sampleLengthOf(const std::string& sample) {
    return std::strtoull(sample.c_str(), nullptr, 10);
}

// A transaction of the index that is cancelled unless committed: an update
// stopped by an error, or by indexing being turned off meanwhile, leaves no
// half of itself and no page text behind.
class Transaction {
public:
    explicit Transaction(Xapian::WritableDatabase& db) : db_(db) {}
    ~Transaction() { cancel(); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void begin() {
        db_.begin_transaction(true);
        open_ = true;
    }
    void commit() {
        open_ = false;
        db_.commit_transaction();
    }
    void cancel() {
        if (!open_) return;
        open_ = false;
        try {
            db_.cancel_transaction();
        } catch (const Xapian::Error&) {
            // The database is closed right after.
        }
    }

private:
    Xapian::WritableDatabase& db_;
    bool open_ = false;
};

bool markerSet(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The index folder's database, removed under the folder's lock; Code::inUse
// (nothing removed) when another program holds it.
Status removeDatabaseLocked(const std::string& folder) {
    FolderLock lock;
    PV_RETURN_IF_ERROR(lock.take(folder));
    return removeTree(folder + "/" + kDatabaseFolder);
}

std::uint64_t bytesUnder(const std::string& path) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            total += static_cast<std::uint64_t>(st.st_size);
        }
    }
    return total;
}

bool isIndexFolderName(const std::string& name) {
    return name.size() == 32 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

struct PageIndex::Impl {
    std::string dbPath;
    std::string offMarker;
    std::string identity;
    // Held while the index is open: nobody removes it under this object.
    FolderLock lock;
    std::unique_ptr<Xapian::WritableDatabase> db;
    // The pages of the directory last brought up to date: name -> entry index, key.
    std::unordered_map<std::string, std::pair<int, std::string>> current;
    bool rebuilt = false;
    // Where the stored bytes the index's record of the file covers end.
    std::uint64_t sampleLength = 0;
    // The file and directory the index was last brought fully up to date
    // with. Only this object writes the index while it is open, so the same
    // again needs no look at the index or the directory.
    Synced synced;
};

std::string defaultIndexRoot() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') return std::string(cache) + "/pagevault";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache/pagevault";
    return {};
}

std::string indexFolderFor(const std::string& root, const std::string& containerPath) {
    const std::string real = containerRealPath(containerPath);
    if (root.empty() || real.empty()) return {};
    // Two hashes of the path, so that the folder's name tells nothing of it
    // and two containers practically never meet; the identity inside the
    // index settles it when they do.
    return root + "/" + hex(fnv1a(real)) + hex(fnv1a(real, 0x84222325cbf29ce4ULL));
}

bool indexingIsOff(const std::string& root, const std::string& containerPath) {
    const std::string folder = indexFolderFor(root, containerPath);
    if (folder.empty()) return false;
    return markerSet(folder + "/" + kOffMarker);
}

Status setIndexingOff(const std::string& root, const std::string& containerPath, bool off) {
    const std::string folder = indexFolderFor(root, containerPath);
    if (folder.empty()) return Status::error(Code::notFound, Reason::noContainer, containerPath);
    const std::string marker = folder + "/" + kOffMarker;
    if (!off) {
        bool exists = false;
        PV_RETURN_IF_ERROR(checkIndexFolder(root, folder, &exists));
        if (!exists) return {};
        PV_RETURN_IF_ERROR(checkFile(marker));
        if (::unlink(marker.c_str()) != 0 && errno != ENOENT) {
            return systemError(Reason::cannotRemove, marker, errno);
        }
        return {};
    }
    PV_RETURN_IF_ERROR(ensureRoot(root));
    PV_RETURN_IF_ERROR(ensurePrivateFolder(folder));
    // The mark first: an update running now sees it before it commits, and
    // drops the index itself when the lock cannot be had here.
    PV_RETURN_IF_ERROR(writeSmallFile(marker, ""));
    PV_RETURN_IF_ERROR(
        writeSmallFile(folder + "/" + kContainerFile, containerRealPath(containerPath)));
    const Status removed = removeDatabaseLocked(folder);
    if (removed.code() == Code::inUse) {
        return Status::error(Code::inUse, Reason::indexRemovalPending, containerPath);
    }
    return removed;
}

Status dropIndex(const std::string& root, const std::string& containerPath) {
    const std::string folder = indexFolderFor(root, containerPath);
    if (folder.empty()) return Status::error(Code::notFound, Reason::noContainer, containerPath);
    bool exists = false;
    PV_RETURN_IF_ERROR(checkIndexFolder(root, folder, &exists));
    if (!exists) return {};
    return removeDatabaseLocked(folder);
}

void recheckAfterRecovery(const std::string& root, const std::string& containerPath) {
    const std::string folder = indexFolderFor(root, containerPath);
    bool exists = false;
    if (folder.empty() || !checkIndexFolder(root, folder, &exists).ok() || !exists) return;
    (void)writeSmallFile(folder + "/" + kRecheckMarker, "");
}

Status listIndexes(const std::string& root, std::vector<IndexInfo>* out) {
    out->clear();
    bool exists = false;
    PV_RETURN_IF_ERROR(checkFolder(root, &exists));
    if (!exists) return {};
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
        const std::string name = entry.path().filename().string();
        if (!isIndexFolderName(name)) continue;
        IndexInfo info;
        info.folder = entry.path().string();
        struct stat st {};
        if (::lstat(info.folder.c_str(), &st) != 0) continue;
        info.problem = checkPath(info.folder, st, true);
        if (info.problem.ok()) {
            info.container = readSmallFile(info.folder + "/" + kContainerFile);
            info.off = markerSet(info.folder + "/" + kOffMarker);
            info.indexed = markerSet(info.folder + "/" + kDatabaseFolder);
            info.bytes = bytesUnder(info.folder);
            struct stat c {};
            info.containerExists =
                !info.container.empty() && ::stat(info.container.c_str(), &c) == 0;
        }
        out->push_back(std::move(info));
    }
    if (ec) return systemError(Reason::cannotReadFolder, root, ec.value());
    std::sort(out->begin(), out->end(),
              [](const IndexInfo& a, const IndexInfo& b) { return a.container < b.container; });
    return {};
}

Status dropAllIndexes(const std::string& root, std::vector<Status>* refused) {
    refused->clear();
    std::vector<IndexInfo> all;
    PV_RETURN_IF_ERROR(listIndexes(root, &all));
    for (const IndexInfo& info : all) {
        if (!info.problem.ok()) {
            refused->push_back(info.problem);
            continue;
        }
        FolderLock lock;
        Status st = lock.take(info.folder);
        if (st.ok()) {
            // A folder that holds no setting goes whole; one where indexing
            // is off keeps that.
            st = info.off ? removeTree(info.folder + "/" + kDatabaseFolder)
                          : removeTree(info.folder);
        }
        if (!st.ok()) refused->push_back(st);
    }
    return {};
}

PageIndex::PageIndex(std::string folder, std::unique_ptr<Impl> impl)
    : folder_(std::move(folder)), impl_(std::move(impl)) {}

PageIndex::~PageIndex() {
    // Turned off while this was open: the index is removed before the lock goes.
    if (impl_ && impl_->db && markerSet(impl_->offMarker)) {
        impl_->db.reset();
        (void)removeTree(impl_->dbPath);
    }
}

Status PageIndex::open(const TDV& dv, const std::string& root, std::unique_ptr<PageIndex>* out) {
    out->reset();
    if (root.empty()) return Status::error(Code::notFound, Reason::cannotFind, "~/.cache");
    const std::string folder = indexFolderFor(root, dv.path());
    if (folder.empty()) return Status::error(Code::notFound, Reason::noContainer, dv.path());
    auto impl = std::make_unique<Impl>();
    impl->dbPath = folder + "/" + kDatabaseFolder;
    impl->offMarker = folder + "/" + kOffMarker;
    if (markerSet(impl->offMarker)) {
        // An index left by a program that stopped before it could remove it.
        bool exists = false;
        if (checkIndexFolder(root, folder, &exists).ok() && exists)
            (void)removeDatabaseLocked(folder);
        return Status::error(Code::refused, "indexing is off for this container");
    }
    PV_RETURN_IF_ERROR(ensureRoot(root));
    PV_RETURN_IF_ERROR(ensurePrivateFolder(folder));
    PV_RETURN_IF_ERROR(impl->lock.take(folder));
    if (markerSet(impl->offMarker)) {
        (void)removeTree(impl->dbPath);
        return Status::error(Code::refused, "indexing is off for this container");
    }
    // The container's path, for listing; written when it changes only.
    const std::string containerFile = folder + "/" + kContainerFile;
    const std::string real = containerRealPath(dv.path());
    if (readSmallFile(containerFile) != real) {
        PV_RETURN_IF_ERROR(writeSmallFile(containerFile, real));
    }
    impl->identity = identityOf(dv);
    std::unique_ptr<PageIndex> index(new PageIndex(folder, std::move(impl)));
    PV_RETURN_IF_ERROR(index->reopenFresh());
    *out = std::move(index);
    return {};
}

// Opens the database, and starts it afresh when it cannot be read or belongs
// to another format or container.
Status PageIndex::reopenFresh() {
    Impl& im = *impl_;
    im.db.reset();
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Checked before the library opens anything: a FIFO would hang it, a
        // link would have it write elsewhere.
        PV_RETURN_IF_ERROR(checkDatabase(im.dbPath));
        PV_RETURN_IF_ERROR(ensurePrivateFolder(im.dbPath));
        try {
            auto db =
                std::make_unique<Xapian::WritableDatabase>(im.dbPath, Xapian::DB_CREATE_OR_OPEN);
            const bool fresh = db->get_doccount() == 0 && db->get_metadata(kVersionKey).empty();
            if (fresh || (db->get_metadata(kVersionKey) == kFormatVersion &&
                          db->get_metadata(kIdentityKey) == im.identity)) {
                if (fresh) {
                    db->set_metadata(kVersionKey, kFormatVersion);
                    db->set_metadata(kIdentityKey, im.identity);
                    db->commit();
                    im.rebuilt = true;
                }
                restrictFiles(im.dbPath);
                im.sampleLength = sampleLengthOf(db->get_metadata(kSampleKey));
                im.db = std::move(db);
                return {};
            }
        } catch (const Xapian::DatabaseLockError& e) {
            // The folder's own lock is held here: the library's lock fails
            // for another program of an older kind, or for want of permission.
            if (e.get_msg().find("already locked") != std::string::npos) {
                return Status::error(Code::inUse, Reason::inUse, im.dbPath);
            }
            return Status::error(Code::ioError, Reason::indexFolderLocked, im.dbPath,
                                 e.get_error_string() ? e.get_error_string() : e.get_msg());
        } catch (const Xapian::Error&) {
            // Damaged or unreadable: it is derived data, start again below.
        }
        PV_RETURN_IF_ERROR(removeTree(im.dbPath));
    }
    return Status::error(Code::ioError, Reason::cannotOpen, im.dbPath);
}

Status PageIndex::update(const TDV& dv, const Progress& progress, UpdateReport* report) {
    UpdateReport local;
    UpdateReport& rep = report ? *report : local;
    rep = {};
    Impl& im = *impl_;

    const FileState state = fileStateOf(dv);
    const std::string& fileKey = state.key;
    const TDVDirectory& dir = dv.directory();
    Synced now{fileKey, state.sample(im.sampleLength), dv.header().directoryOffset, dir.revision()};
    const std::string recheckMarker = folder_ + "/" + kRecheckMarker;
    const bool recheck = markerSet(recheckMarker);
    // Turned off by another program since this was opened.
    if (markerSet(im.offMarker)) {
        im.db.reset();
        (void)removeTree(im.dbPath);
        return Status::error(Code::refused, "indexing is off for this container");
    }
    if (!recheck && !fileKey.empty() && !now.sample.empty() && im.synced == now) {
        rep.pages = im.current.size();
        return {};
    }
    im.synced = {};

    // The pages of the directory as it stands; of two entries of one name the
    // first counts, as it does for every lookup by name.
    im.current.clear();
    for (int i = 0; i < dir.count(); ++i) {
        const TDVDirectoryItem& item = dir.items(i);
        if (!item.isMainItem()) continue;
        std::string name = item.getName();
        if (!isPageName(name)) continue;
        im.current.try_emplace(std::move(name), i, entryKey(item));
    }
    rep.pages = im.current.size();

    // Indexing turned off while this runs: nothing more is committed and the
    // index goes.
    auto turnedOff = [&] { return markerSet(im.offMarker); };
    auto dropForOff = [&] {
        im.db.reset();
        im.current.clear();
        (void)removeTree(im.dbPath);
        return Status::error(Code::refused, "indexing is off for this container");
    };

    for (int attempt = 0;; ++attempt) {
        if (!im.db) {
            PV_RETURN_IF_ERROR(reopenFresh());
        }
        try {
            Xapian::WritableDatabase& db = *im.db;
            rep.rebuilt = im.rebuilt;
            std::unordered_map<std::string, Recorded> recorded;
            std::vector<Xapian::docid> duplicates;
            for (auto it = db.valuestream_begin(kSlotName); it != db.valuestream_end(kSlotName);
                 ++it) {
                auto [at, added] = recorded.try_emplace(*it, Recorded{it.get_docid(), {}, {}});
                if (!added) duplicates.push_back(it.get_docid());
            }
            std::unordered_map<Xapian::docid, Recorded*> byId;
            for (auto& [name, rec] : recorded) byId[rec.id] = &rec;
            for (auto it = db.valuestream_begin(kSlotKey); it != db.valuestream_end(kSlotKey);
                 ++it) {
                if (auto f = byId.find(it.get_docid()); f != byId.end()) f->second->key = *it;
            }
            for (auto it = db.valuestream_begin(kSlotHash); it != db.valuestream_end(kSlotHash);
                 ++it) {
                if (auto f = byId.find(it.get_docid()); f != byId.end()) f->second->hash = *it;
            }

            // Documents of pages that are gone, by the hash of their bytes: a
            // renamed or moved page takes its document along instead of being
            // read and indexed again.
            std::unordered_multimap<std::string, Xapian::docid> goneByHash;
            std::vector<Xapian::docid> gone(duplicates);
            for (const auto& [name, rec] : recorded) {
                if (!im.current.contains(name)) goneByHash.emplace(rec.hash, rec.id);
            }
            const std::string recordedOffset = db.get_metadata(kOffsetKey);
            // Whether the file is the one the index was made of: another file
            // at the path, or the same inode with other bytes, may hold other
            // pages under the very same entries; then every page is read again.
            const std::string recordedSample = db.get_metadata(kSampleKey);
            const std::uint64_t recordedLength = sampleLengthOf(recordedSample);
            const bool sameFile =
                !recordedSample.empty() && recordedLength <= state.storedEnd &&
                (recordedLength == im.sampleLength ? now.sample : state.sample(recordedLength)) ==
                    recordedSample;
            const bool readAll =
                recheck || fileKey.empty() || !sameFile || db.get_metadata(kFileKey) != fileKey ||
                (!recordedOffset.empty() &&
                 std::strtoull(recordedOffset.c_str(), nullptr, 10) > dv.header().directoryOffset);
            std::vector<const std::pair<const std::string, std::pair<int, std::string>>*> work;
            for (const auto& page : im.current) {
                const auto r = recorded.find(page.first);
                if (readAll || r == recorded.end() || r->second.key != page.second.second) {
                    work.push_back(&page);
                }
            }
            // In the order the bytes lie in the file, so a first build reads it
            // front to back.
            std::sort(work.begin(), work.end(), [&](const auto* a, const auto* b) {
                return dir.items(a->second.first).offset() < dir.items(b->second.first).offset();
            });
            std::vector<std::string> hashes(work.size());

            Transaction transaction(db);
            transaction.begin();
            bool off = false;
            std::size_t pending = 0;
            std::size_t pendingText = 0;
            auto commitBatch = [&] {
                if (++pending >= kBatchPages || pendingText >= kBatchText) {
                    if (off || (off = turnedOff())) return;
                    transaction.commit();
                    restrictFiles(im.dbPath);
                    transaction.begin();
                    pending = 0;
                    pendingText = 0;
                }
            };
            // Documents made by the workers go into the index here, on the
            // thread that owns it.
            std::vector<Xapian::docid> replaces(work.size(), 0);
            auto store = [&](PageJob& job) {
                const auto& page = *work[job.work];
                job.doc.add_value(kSlotName, page.first);
                job.doc.add_value(kSlotKey, page.second.second);
                job.doc.add_value(kSlotHash, std::move(hashes[job.work]));
                if (replaces[job.work] != 0) {
                    db.replace_document(replaces[job.work], job.doc);
                } else {
                    db.add_document(job.doc);
                }
                ++rep.indexed;
                pendingText += job.textSize;
                commitBatch();
            };
            DocumentMaker maker;
            PageJob finished;
            std::string bytes;
            for (std::size_t w = 0; w < work.size(); ++w) {
                while (maker.next(&finished, false)) store(finished);
                if (off || (off = turnedOff())) break;
                if (progress && !progress(w, work.size())) {
                    rep.cancelled = true;
                    break;
                }
                const std::string& name = work[w]->first;
                const int entry = work[w]->second.first;
                const std::string& key = work[w]->second.second;
                bytes.clear();
                const Status read = dv.readItem(entry, [&](std::span<const char> piece) {
                    const std::size_t room = kMaxPageBytes - bytes.size();
                    bytes.append(piece.data(), std::min(room, piece.size()));
                    if (bytes.size() >= kMaxPageBytes) {
                        return Status::error(Code::refused, "page cut at the index's limit");
                    }
                    return Status();
                });
                // A page whose bytes lie outside the file is indexed as empty:
                // nothing can be found in it, and it is not read again until it changes.
                if (!read.ok() && read.code() != Code::refused && read.code() != Code::damaged) {
                    return read;
                }
                if (read.code() == Code::damaged) bytes.clear();
                ++rep.read;
                hashes[w] = hex(fnv1a(bytes)) + ":" + std::to_string(bytes.size());
                const std::string& hash = hashes[w];

                const auto r = recorded.find(name);
                Xapian::docid reuse = 0;
                if (r != recorded.end() && r->second.hash == hash) {
                    reuse = r->second.id;
                } else if (auto g = goneByHash.find(hash); g != goneByHash.end()) {
                    reuse = g->second;
                    goneByHash.erase(g);
                    if (r != recorded.end()) gone.push_back(r->second.id);
                }
                if (reuse != 0 && r != recorded.end() && reuse == r->second.id &&
                    r->second.key == key) {
                    // Read again to be sure, and found as indexed.
                    commitBatch();
                } else if (reuse != 0) {
                    // The same bytes under a new key or name: only the record changes.
                    Xapian::Document doc = db.get_document(reuse);
                    doc.add_value(kSlotName, name);
                    doc.add_value(kSlotKey, key);
                    doc.add_value(kSlotHash, hash);
                    db.replace_document(reuse, doc);
                    commitBatch();
                } else {
                    if (r != recorded.end()) replaces[w] = r->second.id;
                    PageJob job;
                    job.work = w;
                    job.bytes.swap(bytes);
                    maker.submit(std::move(job));
                }
            }
            // What the workers still hold is stored, also after a cancel.
            while (maker.next(&finished, true)) store(finished);
            if (off || turnedOff()) {
                transaction.cancel();
                return dropForOff();
            }
            if (!rep.cancelled && progress) progress(work.size(), work.size());
            for (const auto& [hash, id] : goneByHash) gone.push_back(id);
            for (const Xapian::docid id : gone) db.delete_document(id);
            rep.removed = gone.size();
            const std::string offset = std::to_string(dv.header().directoryOffset);
            std::string sample = recordedSample;
            if (!rep.cancelled) {
                sample = state.sample(state.storedEnd);
                if (db.get_metadata(kFileKey) != fileKey || db.get_metadata(kOffsetKey) != offset ||
                    db.get_metadata(kSampleKey) != sample) {
                    db.set_metadata(kFileKey, fileKey);
                    db.set_metadata(kOffsetKey, offset);
                    db.set_metadata(kSampleKey, sample);
                }
            }
            // Nothing to write when nothing changed: a search on a current index
            // only reads.
            if (!work.empty() || !gone.empty() || db.get_metadata(kOffsetKey) != recordedOffset ||
                db.get_metadata(kSampleKey) != recordedSample || pending > 0) {
                // The last look before the text is committed.
                if (turnedOff()) {
                    transaction.cancel();
                    return dropForOff();
                }
                transaction.commit();
                restrictFiles(im.dbPath);
            } else {
                transaction.cancel();
            }
            im.rebuilt = false;
            if (!rep.cancelled) {
                if (recheck) ::unlink(recheckMarker.c_str());
                im.sampleLength = sampleLengthOf(sample);
                now.sample = sample;
                im.synced = now;
            }
            return {};
        } catch (const Xapian::DatabaseError& e) {
            if (attempt > 0) return xapianError(e, im.dbPath);
        } catch (const Xapian::Error& e) {
            return xapianError(e, im.dbPath);
        }
        // The index could not be read: start afresh and index every page.
        im.db.reset();
        PV_RETURN_IF_ERROR(removeTree(im.dbPath));
        PV_RETURN_IF_ERROR(reopenFresh());
        rep = {};
        rep.pages = im.current.size();
    }
}

Status PageIndex::search(const TDV& dv, std::string_view query, std::size_t limit,
                         std::vector<Hit>* hits, std::size_t* estimate, const Progress& progress) {
    hits->clear();
    if (estimate) *estimate = 0;
    PV_RETURN_IF_ERROR(update(dv, progress));
    Impl& im = *impl_;
    const std::string text = Xapian::Unicode::tolower(std::string(query));
    if (limit == 0 || text.find_first_not_of(" \t\r\n") == std::string::npos) return {};
    try {
        Xapian::QueryParser qp;
        qp.set_stemmer(stemmer());
        // Words outside phrases are looked for by their stems, phrases word
        // by word. The parser leaves capitalised words unstemmed, so the
        // query is taken in lower case: "Running" finds "runs".
        qp.set_stemming_strategy(Xapian::QueryParser::STEM_SOME);
        qp.set_default_op(Xapian::Query::OP_AND);
        const unsigned flags = Xapian::QueryParser::FLAG_PHRASE |
                               Xapian::QueryParser::FLAG_LOVEHATE |
                               Xapian::QueryParser::FLAG_CJK_NGRAM;
        Xapian::Query q;
        try {
            q = qp.parse_query(text, flags);
        } catch (const Xapian::QueryParserError&) {
            // An unbalanced quote or the like: the words alone.
            q = qp.parse_query(text, Xapian::QueryParser::FLAG_CJK_NGRAM);
        }
        if (q.empty()) return {};
        Xapian::Enquire enquire(*im.db);
        enquire.set_query(q);
        const unsigned snippetFlags = Xapian::MSet::SNIPPET_BACKGROUND_MODEL |
                                      Xapian::MSet::SNIPPET_EXHAUSTIVE |
                                      Xapian::MSet::SNIPPET_CJK_NGRAM;
        Xapian::doccount first = 0;
        while (hits->size() < limit) {
            const Xapian::MSet mset = enquire.get_mset(first, static_cast<Xapian::doccount>(limit));
            if (estimate && first == 0) *estimate = mset.get_matches_estimated();
            if (mset.empty()) break;
            for (auto it = mset.begin(); it != mset.end() && hits->size() < limit; ++it) {
                const Xapian::Document doc = it.get_document();
                const std::string name = doc.get_value(kSlotName);
                // Only a page that still holds what was indexed is a hit.
                const auto page = im.current.find(name);
                if (page == im.current.end() || page->second.second != doc.get_value(kSlotKey)) {
                    if (estimate && *estimate > 0) --*estimate;
                    continue;
                }
                Hit hit;
                hit.name = name;
                hit.index = page->second.first;
                const std::string data = doc.get_data();
                const std::size_t cut = data.find('\0');
                hit.title = data.substr(0, cut);
                const std::string body =
                    cut == std::string::npos ? std::string() : data.substr(cut + 1);
                decodeSnippet(mset.snippet(body, kSnippetLength, stemmer(), snippetFlags, "\x01",
                                           "\x02", "\xE2\x80\xA6"),
                              &hit);
                hit.percent = it.get_percent();
                hits->push_back(std::move(hit));
            }
            first += mset.size();
        }
    } catch (const Xapian::Error& e) {
        return xapianError(e, im.dbPath);
    }
    return {};
}

}  // namespace pv::search
