/*
 * Keeps the entries in one contiguous vector and answers look-ups by name, owner and companion
 * folder. Look-ups scan the entries at first; after enough of them without a change, hash tables
 * of entry indexes are built and used instead. A change takes a new revision, and add extends
 * existing tables while other changes drop them. Changes that alter or move records also note
 * which ones, so that touchedIndexes can name them for a partial write. Texts read from records
 * live in an arena freed as a whole, so entries must be destroyed before it.
 */
#include "dv_directory.h"

#include "container_path.h"
#include "dv_pub.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace pv {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// From half a huge page up, a block is mapped in whole huge pages: on some
// systems, each fresh 4 KiB page costs as much as reading 40 KiB.
constexpr std::size_t kLargeBlock = kHugePage / 2;
// Rounds up to whole huge pages: 3 MiB becomes 4 MiB. allocate and deallocate both derive the
// mapping's length from this, so the two must keep using the same rounding and the same threshold.
std::size_t mappedSize(std::size_t bytes) {
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}
}  // namespace

template <typename T>
T* LargePageAllocator<T>::allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLargeBlock) return std::allocator<T>().allocate(n);
    // The mapping is private anonymous memory, which takes up physical pages only once touched;
    // reserveAll relies on that. The advice that follows is a hint: if the system declines it, the
    // block still works with ordinary pages, so its result is not examined.
    void* p = ::mmap(nullptr, mappedSize(bytes), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    ::madvise(p, mappedSize(bytes), MADV_HUGEPAGE);
    return static_cast<T*>(p);
}

template <typename T>
void LargePageAllocator<T>::deallocate(T* p, std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLargeBlock) {
        std::allocator<T>().deallocate(p, n);
    } else {
        ::munmap(p, mappedSize(bytes));
    }
}

// The member bodies are visible only in this unit, so each element type used elsewhere needs its
// instantiation here; another type would fail to link.
template struct LargePageAllocator<TDVDirectoryItem>;
template struct LargePageAllocator<std::byte>;
template struct LargePageAllocator<std::uint8_t>;

TextArena::~TextArena() {
    for (const Block& b : blocks_) LargePageAllocator<std::byte>().deallocate(b.data, b.size);
}

// Bumps an offset through the last block and starts a new block when the request does not fit; the
// rest of the old block is then left unused. With 5 bytes used and alignment 8, the text starts at
// offset 8.
void* TextArena::do_allocate(std::size_t bytes, std::size_t alignment) {
    if (!blocks_.empty()) {
        const Block& last = blocks_.back();
        const std::size_t at = (used_ + alignment - 1) / alignment * alignment;
        // at can pass the block's end after rounding, so it is tested first; otherwise last.size -
        // at would wrap to a huge number.
        if (at <= last.size && bytes <= last.size - at) {
            used_ = at + bytes;
            return last.data + at;
        }
    }
    // A small container's texts fit the first block; a large one's go on in
    // blocks the allocator maps in huge pages.
    std::size_t size = blocks_.empty() ? std::size_t{64} << 10 : kHugePage;
    size = std::max(size, bytes + alignment);
    // Room in the list is made before the block is allocated, so push_back cannot throw and lose a
    // block that nothing else records.
    blocks_.reserve(blocks_.size() + 1);
    blocks_.push_back({LargePageAllocator<std::byte>().allocate(size), size});
    used_ = bytes;
    return blocks_.back().data;
}

void TDVDirectory::dropTables() {
    indexValid_ = false;
    scans_ = 0;
    tables_.reset();
}

// The counter is shared by all directories and atomic, so two directories changed on different
// threads get different numbers. Revision 0 belongs to directories that were never changed, which
// are all empty.
void TDVDirectory::changed() {
    static std::atomic<std::uint64_t> last{0};
    revision_ = ++last;
}

// The entry counts as changed at the moment of the call. A reference kept and written through
// later gives no new revision and leaves tables built in between with old keys, so fetch it again
// for each change.
TDVDirectoryItem& TDVDirectory::mutableItem(int index) {
    changed();
    dropTables();
    const auto i = static_cast<std::size_t>(index);
    if (touched_.size() <= i) touched_.resize(items_.size());
    touched_[i] = true;
    return items_[static_cast<std::size_t>(index)];
}

std::string TDVDirectory::nameAt(int index) const {
    if (index < 0 || index >= count()) return {};
    return items(index).getName();
}

namespace {
constexpr int kScansBeforeTables = 16;

// The key of a main item among pages with a companion folder: its folder
// path, "/" and its companion folder.
std::string companionKey(const TDVDirectoryItem& item) {
    return itemNameIn(folderPart(item.textView(TextField::name)),
                      item.textView(TextField::companionFolder));
}

std::string_view trimmedView(std::string_view text) {
    while (!text.empty() && isBlankByte(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlankByte(text.back())) text.remove_suffix(1);
    return text;
}
}  // namespace

// After a change the first 16 look-ups scan and the 17th builds the tables. The counter and tables
// are mutable, so even const look-ups write to the directory and must not run at the same time on
// several threads.
bool TDVDirectory::useTables() const {
    if (indexValid_) return true;
    if (scans_ < kScansBeforeTables) {
        ++scans_;
        return false;
    }
    ensureIndex();
    return true;
}

// trimmedName must already be trimmed, since both paths compare it with trimmed names. The lists
// in the tables hold ascending indexes, so the first match there is the same entry a scan would
// find.
int TDVDirectory::firstNamed(std::string_view trimmedName,
                             const std::function<bool(const TDVDirectoryItem&)>& pred) const {
    if (useTables()) {
        auto it = tables_->byName.find(trimmedName);
        if (it == tables_->byName.end()) return -1;
        for (int i : it->second) {
            if (pred(items(i))) return i;
        }
        return -1;
    }
    for (int i = 0; i < count(); ++i) {
        const TDVDirectoryItem& item = items(i);
        if (trimmedView(item.textView(TextField::name)) == trimmedName && pred(item)) return i;
    }
    return -1;
}

int TDVDirectory::indexOfName(std::string_view text) const {
    if (isBlank(text)) return -1;
    return firstNamed(text, [](const TDVDirectoryItem&) { return true; });
}

// This is a plain substring test, not a path test: "a/b" also counts "x/a/bc".
int TDVDirectory::countUnder(std::string_view text) const {
    if (text.empty()) return 0;
    int n = 0;
    for (const auto& item : items_) {
        if (!item.isFolder() && item.textView(TextField::name).find(text) != std::string::npos) ++n;
    }
    return n;
}

std::uint64_t TDVDirectory::sizeUnder(std::string_view text) const {
    if (text.empty()) return 0;
    std::uint64_t n = 0;
    for (const auto& item : items_) {
        if (!item.isFolder() && item.textView(TextField::name).find(text) != std::string::npos)
            n += item.dataLength();
    }
    return n;
}

void TDVDirectory::reserveAll(std::size_t atLeast) {
    // The whole capacity a container can reach, at once: the large-page
    // allocator maps it without touching it, so the untouched part costs no
    // memory, and growing never copies the directory.
    items_.reserve(std::max<std::size_t>(format::kMaxEntries, atLeast));
}

// The new entry is indexed at once when tables exist, so a run of additions does not force a
// rebuild.
int TDVDirectory::add(const TDVDirectoryItem& item) {
    changed();
    if (items_.size() == items_.capacity()) reserveAll(items_.size() + 1);
    items_.push_back(item);
    if (item.codec() != codec_) {
        TDVDirectoryItem& added = items_.back();
        // The texts are taken out decoded before the codec is switched, because the copied bytes
        // are still in the item's own encoding. Setting them again encodes them in this
        // directory's.
        std::array<std::string, kTextFieldCount> texts;
        for (int f = 0; f < kTextFieldCount; ++f) {
            texts[static_cast<std::size_t>(f)] = item.getText(static_cast<TextField>(f));
        }
        added.readTextsAs(codec_);
        for (int f = 0; f < kTextFieldCount; ++f) {
            added.setText(static_cast<TextField>(f), texts[static_cast<std::size_t>(f)]);
        }
    }
    int index = count() - 1;
    shiftFrom(static_cast<std::size_t>(index));
    if (indexValid_) indexItem(index);
    return index;
}

void TDVDirectory::remove(int index) {
    changed();
    shiftFrom(static_cast<std::size_t>(index));
    items_.erase(items_.begin() + index);
    dropTables();
}

void TDVDirectory::removeIf(const std::function<bool(const TDVDirectoryItem&)>& pred) {
    changed();
    // Entries ahead of the first match keep their positions, so only the tail from there on is
    // marked as shifted. With no match that is the end, and no existing entry is marked.
    const auto first = std::find_if(items_.begin(), items_.end(), pred);
    shiftFrom(static_cast<std::size_t>(first - items_.begin()));
    items_.erase(std::remove_if(first, items_.end(), pred), items_.end());
    dropTables();
}

// Sorted, unique indexes let one pass close the gaps. Removing {3, 1, 1} from five entries gives
// {1, 3}: entry 0 stays, 2 moves to 1, 4 moves to 2, and the tail from 3 is erased. A duplicate
// left in would block next and keep later entries from being removed.
void TDVDirectory::removeIndexes(std::vector<int> indexes) {
    changed();
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    if (!indexes.empty()) shiftFrom(static_cast<std::size_t>(indexes.front()));
    std::size_t kept = 0;
    std::size_t next = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (next < indexes.size() && static_cast<std::size_t>(indexes[next]) == i) {
            ++next;
            continue;
        }
        if (kept != i) items_[kept] = std::move(items_[i]);
        ++kept;
    }
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(kept), items_.end());
    dropTables();
}

void TDVDirectory::clear() {
    changed();
    shiftFrom(0);
    // The entries go before the arena that holds their texts. The codec stays set, and whatever is
    // added afterwards counts as touched.
    items_.clear();
    texts_.reset();
    dropTables();
}

// Successive calls append and share one arena. The entries read count as touched until
// forgetTouched is called, even though they match the file.
void TDVDirectory::readFrom(const std::uint8_t* bytes, std::size_t n) {
    changed();
    shiftFrom(items_.size());
    if (items_.capacity() < items_.size() + n) reserveAll(items_.size() + n);
    if (!texts_) texts_ = std::make_unique<TextArena>();
    for (std::size_t i = 0; i < n; ++i) {
        items_.emplace_back(TDVDirectoryItem::Uninitialized{}, texts_.get());
        items_.back().readFrom(bytes + i * format::kRecordSize);
        if (codec_) items_.back().readTextsAs(codec_);
    }
    dropTables();
}

void TDVDirectory::writeTo(std::vector<std::uint8_t>* bytes) const {
    // Appends after whatever bytes already holds.
    const std::size_t start = bytes->size();
    bytes->resize(start + items_.size() * format::kRecordSize);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        items_[i].writeTo(bytes->data() + start + i * format::kRecordSize);
    }
}

std::vector<std::uint8_t> TDVDirectory::rawRecords() const {
    std::vector<std::uint8_t> bytes;
    writeTo(&bytes);
    return bytes;
}

// 1,500 entries go out as slices of 640, 640 and 220. The buffer is reused, so write must be done
// with the records before it returns. An empty directory makes no call.
Status TDVDirectory::writeInSlices(
    const std::function<Status(std::size_t first, std::uint8_t* records, std::size_t n)>& write)
    const {
    // A large directory in one buffer would be as large again in fresh memory.
    RecordBuffer slice(std::min(items_.size(), kSliceRecords) * format::kRecordSize);
    for (std::size_t first = 0; first < items_.size(); first += kSliceRecords) {
        const std::size_t n = std::min(items_.size() - first, kSliceRecords);
        for (std::size_t j = 0; j < n; ++j) {
            items_[first + j].writeTo(slice.data() + j * format::kRecordSize);
        }
        PV_RETURN_IF_ERROR(write(first, slice.data(), n));
    }
    return {};
}

std::vector<int> TDVDirectory::touchedIndexes() const {
    std::vector<int> out;
    // Single flags count only below the shifted tail, since later ones may belong to entries that
    // have moved. With flag 2 set and entry 7 of ten removed, the result is 2, 7, 8. touched_ may
    // be shorter than the list because appending does not extend it.
    const std::size_t end = std::min(items_.size(), shiftedFrom_);
    for (std::size_t i = 0; i < end && i < touched_.size(); ++i) {
        if (touched_[i]) out.push_back(static_cast<int>(i));
    }
    for (std::size_t i = end; i < items_.size(); ++i) out.push_back(static_cast<int>(i));
    return out;
}

void TDVDirectory::forgetTouched() {
    touched_.clear();
    shiftedFrom_ = SIZE_MAX;
}

std::size_t TDVDirectory::storedSize(std::string_view text) const {
    return codec_ ? codec_->encodeLossy(text).size() : text.size();
}

// Without a codec the texts are UTF-8 and nothing is refused.
Status TDVDirectory::representable(std::string_view text) const {
    std::string encoded;
    std::string bad;
    if (!codec_ || codec_->encode(text, &encoded, &bad)) return {};
    return Status::error(Code::refused, Reason::notRepresentable, bad, std::string(text),
                         codec_->codePage());
}

// Only the reading of the texts changes, so no entry is marked as touched.
void TDVDirectory::setCodec(std::shared_ptr<const TextCodec> codec) {
    changed();
    codec_ = std::move(codec);
    for (auto& item : items_) item.readTextsAs(codec_);
    dropTables();
}

bool TDVDirectory::hasFolderNamed(std::string_view name) const {
    return indexOfFolder(name) >= 0;
}

// The trimmed name finds the candidates, since the tables are keyed that way, and the predicate
// then demands the untrimmed name. A folder stored as " a" is thus a candidate for "a" but no
// match.
int TDVDirectory::indexOfFolder(std::string_view name) const {
    return firstNamed(trimmedView(name), [&](const TDVDirectoryItem& e) {
        return e.isFolder() && e.textView(TextField::name) == name;
    });
}

bool TDVDirectory::hasFileNamed(std::string_view name) const {
    return firstNamed(trimmedView(name), [&](const TDVDirectoryItem& e) {
               return !e.isFolder() && e.textView(TextField::name) == name;
           }) >= 0;
}

int TDVDirectory::indexOfMainItem(std::string_view name) const {
    return firstNamed(trimmedView(name), [&](const TDVDirectoryItem& e) {
        return e.isMainItem() && e.textView(TextField::name) == name;
    });
}

std::vector<int> TDVDirectory::companionsOf(std::string_view ownerName) const {
    if (useTables()) {
        auto it = tables_->byOwner.find(ownerName);
        if (it == tables_->byOwner.end()) return {};
        return std::vector<int>(it->second.begin(), it->second.end());
    }
    std::vector<int> out;
    for (int i = 0; i < count(); ++i) {
        const TDVDirectoryItem& e = items(i);
        if (!e.ownerIsBlank() && e.textView(TextField::owner) == ownerName) out.push_back(i);
    }
    return out;
}

std::vector<int> TDVDirectory::pagesWithCompanionFolder(std::string_view folderPath,
                                                        std::string_view companionFolder) const {
    const std::string key = itemNameIn(folderPath, companionFolder);
    if (useTables()) {
        auto it = tables_->byCompanionFolder.find(std::string_view(key));
        if (it == tables_->byCompanionFolder.end()) return {};
        return std::vector<int>(it->second.begin(), it->second.end());
    }
    std::vector<int> out;
    for (int i = 0; i < count(); ++i) {
        const TDVDirectoryItem& e = items(i);
        // The same test decides in indexItem what enters byCompanionFolder; the two must agree, or
        // results would change once the tables take over.
        if (e.isFolder() || !e.ownerIsBlank()) continue;
        // The key ends in the companion folder: most entries fail that cheaply.
        if (!std::string_view(key).ends_with(e.textView(TextField::companionFolder))) continue;
        if (companionKey(e) == key) out.push_back(i);
    }
    return out;
}

void TDVDirectory::ensureIndex() const {
    if (indexValid_) return;
    scans_ = 0;
    tables_.reset();  // the old tables' memory goes before the new is taken
    tables_ = std::make_unique<Tables>();
    tables_->byName.reserve(items_.size());
    indexValid_ = true;
    for (int i = 0; i < count(); ++i) indexItem(i);
}

// An existing key keeps its list and gets the index appended, so entries with equal names share
// one list. Key and list both draw on the table's arena.
void TDVDirectory::addTo(IndexTable& table, std::string_view key, int index) {
    // Most keys are new: hashed once, with the string made up front.
    table.try_emplace(IndexTable::key_type(key, table.get_allocator()))
        .first->second.push_back(index);
}

// An entry with an owner is listed under it, and one without is a main item unless it is a folder.
// Indexes must be passed in ascending order to keep the lists sorted.
void TDVDirectory::indexItem(int index) const {
    const TDVDirectoryItem& item = items(index);
    addTo(tables_->byName, trimmedView(item.textView(TextField::name)), index);
    if (!item.ownerIsBlank()) {
        addTo(tables_->byOwner, item.textView(TextField::owner), index);
    } else if (!item.isFolder()) {
        addTo(tables_->byCompanionFolder, companionKey(item), index);
    }
}

}  // namespace pv
