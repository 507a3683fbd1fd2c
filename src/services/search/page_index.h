#pragma once
// The full-text index of a container's pages. It lives outside the container,
// in a folder of the user's cache named after the container's real path, and
// is derived data: a missing, damaged, foreign or older index is rebuilt.
// Before every search it is brought up to date with the container's
// directory, reading again only the pages whose entries changed, so a hit
// always names a page that holds the text now. Pages are read through the
// store, one at a time and at most kMaxPageBytes of each.

#include "store/dv.h"
#include "store/status.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pv::search {

// The most bytes of one page that are read for indexing.
inline constexpr std::size_t kMaxPageBytes = std::size_t{16} << 20;

// Where indexes live: $XDG_CACHE_HOME/pagevault, else ~/.cache/pagevault;
// empty when neither can be named.
std::string defaultIndexRoot();

// The folder under root that holds the index and the settings of the
// container at containerPath (its real path, hashed). Empty when the path
// cannot be resolved.
std::string indexFolderFor(const std::string& root, const std::string& containerPath);

// Whether the user turned indexing off for the container at containerPath.
bool indexingIsOff(const std::string& root, const std::string& containerPath);
// Turns indexing off (dropping the index) or on again for that container,
// also one whose file is gone. Code::inUse with Reason::indexRemovalPending
// when another program has the index open: indexing is off, and that program
// removes the index before it commits anything more.
Status setIndexingOff(const std::string& root, const std::string& containerPath, bool off);
// Removes the container's index; its on/off setting stays. Nothing else is
// removed. Also for a container whose file is gone. Code::inUse when another
// program has the index open.
Status dropIndex(const std::string& root, const std::string& containerPath);
// Makes the next update of the container's index read every page again. Called
// after a recovery put back an older directory: pages stored after it may sit
// at offsets the index knows, with the same names, lengths and dates. Nothing
// when the container has no index.
void recheckAfterRecovery(const std::string& root, const std::string& containerPath);

// What the folder of indexes holds for one container.
struct IndexInfo {
    std::string folder;     // the index's folder under root
    std::string container;  // the container's real path; empty when not recorded
    bool containerExists = false;
    bool off = false;         // indexing is off for it
    bool indexed = false;     // an index is kept
    std::uint64_t bytes = 0;  // the size of the folder's files
    Status problem;           // why the folder was refused (a link, another user's)
};

// Every container's folder under root, by container path.
Status listIndexes(const std::string& root, std::vector<IndexInfo>* out);
// Removes every index under root, with the folders of containers that keep no
// setting. What could not be removed (in use, refused) is in *refused.
Status dropAllIndexes(const std::string& root, std::vector<Status>* refused);

struct Hit {
    std::string name;     // the page's entry name, as stored
    int index = -1;       // its entry index in the directory searched
    std::string title;    // UTF-8
    std::string snippet;  // UTF-8 plain text around the matches
    // The matched parts of snippet, as byte ranges [first, second).
    std::vector<std::pair<std::size_t, std::size_t>> marks;
    int percent = 0;  // relevance, 1..100
};

struct UpdateReport {
    std::size_t pages = 0;    // pages in the container
    std::size_t read = 0;     // pages whose bytes were read
    std::size_t indexed = 0;  // pages whose text was (re)indexed
    std::size_t removed = 0;  // index documents dropped
    bool rebuilt = false;     // the index was started afresh
    bool cancelled = false;   // progress asked to stop; what was done is kept
};

// Called with how many of the pages to read are done; returning false stops
// the update (what is done is kept, searches stay correct).
using Progress = std::function<bool(std::size_t done, std::size_t total)>;

class PageIndex {
public:
    // Opens the index of dv's container under root, making the folders (0700)
    // when missing and starting afresh when the index is damaged, of another
    // version or of another container. Code::refused when indexing is off for
    // the container; Code::inUse when another program has the index open.
    // A folder or file of the cache that is a link, another user's, or not a
    // folder or regular file where one belongs is refused with its reason
    // (Reason::indexPath...) before anything opens it. While open, the index
    // folder's lock is held; an update that finds indexing turned off meanwhile
    // commits nothing more, removes the index and gives Code::refused.
    static Status open(const TDV& dv, const std::string& root, std::unique_ptr<PageIndex>* out);
    ~PageIndex();
    PageIndex(const PageIndex&) = delete;
    PageIndex& operator=(const PageIndex&) = delete;

    // Brings the index up to date with dv's directory.
    Status update(const TDV& dv, const Progress& progress = {}, UpdateReport* report = nullptr);

    // Updates, then finds the pages holding every word of query (quoted parts
    // as phrases), best first, at most limit. estimate receives how many pages
    // match in all (an estimate for large results).
    Status search(const TDV& dv, std::string_view query, std::size_t limit, std::vector<Hit>* hits,
                  std::size_t* estimate = nullptr, const Progress& progress = {});

    const std::string& folder() const { return folder_; }

private:
    struct Impl;
    PageIndex(std::string folder, std::unique_ptr<Impl> impl);
    Status reopenFresh();

    std::string folder_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pv::search
