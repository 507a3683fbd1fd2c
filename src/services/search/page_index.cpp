#include "services/search/page_index.h"

#include "services/search/page_text.h"
#include "store/pages.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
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

// A folder only this user may enter; an existing one is made so.
Status ensurePrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return {};
    const int error = errno;
    struct stat st {};
    if (error != EEXIST || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return Status::error(Code::ioError, Reason::cannotCreateFolder, path, std::strerror(error));
    }
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
        return Status::error(Code::ioError, Reason::cannotSetMode, path, std::strerror(errno));
    }
    return {};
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

Status removeTree(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) return Status::error(Code::ioError, Reason::cannotRemoveFolder, path, ec.message());
    return {};
}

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

std::string fileKeyOf(const TDV& dv) {
    struct stat st {};
    if (::stat(dv.path().c_str(), &st) != 0) return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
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
    std::string error;  // why the document could not be made
};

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
            try {
                const PageText text = extractPageText(job.bytes);
                tg.set_document(job.doc);
                tg.index_text(text.title, kTitleWeight);
                tg.increase_termpos(100);
                tg.index_text(text.body);
                tg.set_document(Xapian::Document());
                std::string data = text.title;
                data.push_back('\0');
                data += text.body;
                job.textSize = data.size();
                job.doc.set_data(data);
            } catch (const Xapian::Error& e) {
                tg.set_document(Xapian::Document());
                job.doc = Xapian::Document();
                job.error = e.get_type() + std::string(": ") + e.get_msg();
            } catch (const std::exception& e) {
                tg.set_document(Xapian::Document());
                job.doc = Xapian::Document();
                job.error = e.what();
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
    std::uint64_t directoryOffset = 0;
    std::uint64_t revision = 0;
    bool operator==(const Synced&) const = default;
};

struct Recorded {
    Xapian::docid id = 0;
    std::string key;
    std::string hash;
};

}  // namespace

struct PageIndex::Impl {
    std::string dbPath;
    std::string identity;
    std::unique_ptr<Xapian::WritableDatabase> db;
    // The pages of the directory last brought up to date: name -> entry index, key.
    std::unordered_map<std::string, std::pair<int, std::string>> current;
    bool rebuilt = false;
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
    const std::string real = realPathOf(containerPath);
    if (root.empty() || real.empty()) return {};
    // Two hashes of the path, so that the folder's name tells nothing of it
    // and two containers practically never meet; the identity inside the
    // index settles it when they do.
    return root + "/" + hex(fnv1a(real)) + hex(fnv1a(real, 0x84222325cbf29ce4ULL));
}

bool indexingIsOff(const std::string& root, const std::string& containerPath) {
    const std::string folder = indexFolderFor(root, containerPath);
    if (folder.empty()) return false;
    struct stat st {};
    return ::lstat((folder + "/" + kOffMarker).c_str(), &st) == 0;
}

Status setIndexingOff(const std::string& root, const std::string& containerPath, bool off) {
    const std::string folder = indexFolderFor(root, containerPath);
    if (folder.empty()) return Status::error(Code::notFound, Reason::noContainer, containerPath);
    const std::string marker = folder + "/" + kOffMarker;
    if (!off) {
        if (::unlink(marker.c_str()) != 0 && errno != ENOENT) {
            return Status::error(Code::ioError, Reason::cannotRemove, marker, std::strerror(errno));
        }
        return {};
    }
    PV_RETURN_IF_ERROR(ensureRoot(root));
    PV_RETURN_IF_ERROR(ensurePrivateFolder(folder));
    PV_RETURN_IF_ERROR(removeTree(folder + "/" + kDatabaseFolder));
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Status::error(Code::ioError, Reason::cannotWrite, marker, std::strerror(errno));
    ::close(fd);
    return {};
}

Status dropIndex(const std::string& root, const std::string& containerPath) {
    const std::string folder = indexFolderFor(root, containerPath);
    if (folder.empty()) return Status::error(Code::notFound, Reason::noContainer, containerPath);
    return removeTree(folder + "/" + kDatabaseFolder);
}

void recheckAfterRecovery(const std::string& root, const std::string& containerPath) {
    const std::string folder = indexFolderFor(root, containerPath);
    struct stat st {};
    if (folder.empty() || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    const std::string marker = folder + "/" + kRecheckMarker;
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

PageIndex::PageIndex(std::string folder, std::unique_ptr<Impl> impl)
    : folder_(std::move(folder)), impl_(std::move(impl)) {}

PageIndex::~PageIndex() = default;

Status PageIndex::open(const TDV& dv, const std::string& root, std::unique_ptr<PageIndex>* out) {
    out->reset();
    if (root.empty()) return Status::error(Code::notFound, Reason::cannotFind, "~/.cache");
    const std::string folder = indexFolderFor(root, dv.path());
    if (folder.empty()) return Status::error(Code::notFound, Reason::noContainer, dv.path());
    if (indexingIsOff(root, dv.path())) {
        return Status::error(Code::refused, "indexing is off for this container");
    }
    PV_RETURN_IF_ERROR(ensureRoot(root));
    PV_RETURN_IF_ERROR(ensurePrivateFolder(folder));
    auto impl = std::make_unique<Impl>();
    impl->dbPath = folder + "/" + kDatabaseFolder;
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
                im.db = std::move(db);
                return {};
            }
        } catch (const Xapian::DatabaseLockError& e) {
            return Status::error(Code::inUse, Reason::inUse, im.dbPath);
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

    const std::string fileKey = fileKeyOf(dv);
    const TDVDirectory& dir = dv.directory();
    const Synced now{fileKey, dv.header().directoryOffset, dir.revision()};
    const std::string recheckMarker = folder_ + "/" + kRecheckMarker;
    struct stat markerStat {};
    const bool recheck = ::lstat(recheckMarker.c_str(), &markerStat) == 0;
    if (!recheck && !fileKey.empty() && im.synced == now) {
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

    for (int attempt = 0;; ++attempt) {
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
            const bool readAll =
                recheck || fileKey.empty() || db.get_metadata(kFileKey) != fileKey ||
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

            std::size_t pending = 0;
            std::size_t pendingText = 0;
            auto commitBatch = [&] {
                if (++pending >= kBatchPages || pendingText >= kBatchText) {
                    db.commit();
                    restrictFiles(im.dbPath);
                    pending = 0;
                    pendingText = 0;
                }
            };
            // Documents made by the workers go into the index here, on the
            // thread that owns it.
            std::vector<Xapian::docid> replaces(work.size(), 0);
            std::string failure;
            auto store = [&](PageJob& job) {
                if (!job.error.empty()) {
                    if (failure.empty()) failure = job.error;
                    return;
                }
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
                if (!failure.empty()) break;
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
            if (!failure.empty()) {
                return Status::error(Code::ioError, Reason::cannotWrite, im.dbPath, failure);
            }
            if (!rep.cancelled && progress) progress(work.size(), work.size());
            for (const auto& [hash, id] : goneByHash) gone.push_back(id);
            for (const Xapian::docid id : gone) db.delete_document(id);
            rep.removed = gone.size();
            const std::string offset = std::to_string(dv.header().directoryOffset);
            if (!rep.cancelled &&
                (db.get_metadata(kFileKey) != fileKey || db.get_metadata(kOffsetKey) != offset)) {
                db.set_metadata(kFileKey, fileKey);
                db.set_metadata(kOffsetKey, offset);
            }
            // Nothing to write when nothing changed: a search on a current index
            // only reads.
            if (!work.empty() || !gone.empty() || db.get_metadata(kOffsetKey) != recordedOffset ||
                pending > 0) {
                db.commit();
                restrictFiles(im.dbPath);
            }
            im.rebuilt = false;
            if (!rep.cancelled) {
                if (recheck) ::unlink(recheckMarker.c_str());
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
