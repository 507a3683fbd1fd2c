#pragma once
// The ordered list of directory entries. Positions in the list are the entry
// indexes the rest of the program uses; -1 stands for the root folder.

#include "dv_directory_item.h"
#include "status.h"
#include "text.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pv {

// Allocates large blocks in huge pages where the system offers them: a big
// directory is read into fresh memory, and touching it 4 KiB at a time costs
// more than reading it.
template <typename T>
struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template <typename U>
    LargePageAllocator(const LargePageAllocator<U>&) {}
    T* allocate(std::size_t n);
    void deallocate(T* p, std::size_t n);
    template <typename U>
    bool operator==(const LargePageAllocator<U>&) const {
        return true;
    }
};

// A buffer of directory records read or written a slice at a time.
using RecordBuffer = std::vector<std::uint8_t, LargePageAllocator<std::uint8_t>>;

// Where the texts of entries read from a file are kept: one after another in
// large blocks, never freed one by one. An allocation per entry costs more
// than reading the entry, and so do the fresh small pages it lands in.
class TextArena final : public std::pmr::memory_resource {
public:
    TextArena() = default;
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;
    ~TextArena() override;

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    struct Block {
        std::byte* data;
        std::size_t size;
    };
    std::vector<Block> blocks_;
    std::size_t used_ = 0;  // of the last block
};

// One text field of a container: an entry's, or the password (index -1).
// Used to name the fields that are UTF-8 in a container in a legacy code page
// (written so beside fields in the code page), or that do not decode.
struct MixedField {
    int index = -1;
    TextField field = TextField::name;
};

class TDVDirectory {
public:
    TDVDirectory() = default;
    // Entries read from a file keep their texts in the directory's arena.
    TDVDirectory(const TDVDirectory&) = delete;
    TDVDirectory& operator=(const TDVDirectory&) = delete;

    int count() const { return static_cast<int>(items_.size()); }
    // The entry at index; the index must be valid.
    const TDVDirectoryItem& items(int index) const {
        return items_[static_cast<std::size_t>(index)];
    }
    // Changing an entry through this may change its name or owner, so the
    // name look-ups are rebuilt on their next use.
    TDVDirectoryItem& mutableItem(int index);
    // getName of the entry; empty for a negative index (the root).
    std::string nameAt(int index) const;
    // First entry whose trimmed name equals text exactly; -1 when none or text is blank.
    int indexOfName(std::string_view text) const;
    // Stored files (not folders) whose name contains text anywhere; text must not be empty.
    int countUnder(std::string_view text) const;
    std::uint64_t sizeUnder(std::string_view text) const;

    // Appends the entry; one made for another code page has its texts encoded
    // in this directory's. Room for format::kMaxEntries is reserved on the
    // first add or read, so entries stay in place while the directory grows.
    int add(const TDVDirectoryItem& item);
    void remove(int index);
    // Removes every entry for which pred holds; later indexes shift down.
    void removeIf(const std::function<bool(const TDVDirectoryItem&)>& pred);
    // Removes the entries at the given indexes (any order, each valid) in one pass.
    void removeIndexes(std::vector<int> indexes);
    void clear();

    // Reads n records from bytes (n * 1590 bytes); writes every record in list order.
    void readFrom(const std::uint8_t* bytes, std::size_t n);
    void writeTo(std::vector<std::uint8_t>* bytes) const;
    // The records in list order, back to back, exactly as they stand on disk.
    std::vector<std::uint8_t> rawRecords() const;
    // The same, a slice of at most kSliceRecords at a time from one buffer:
    // write gets the index of the slice's first entry, its records (which it
    // may change) and their number. Stops at the first error write returns.
    static constexpr std::size_t kSliceRecords = 640;  // about 1 MiB
    Status writeInSlices(const std::function<Status(std::size_t first, std::uint8_t* records,
                                                    std::size_t n)>& write) const;

    // The entries whose records may differ from the ones last written, in
    // order: each reached through mutableItem, and every one from the first
    // added or removed on (later entries shift). forgetTouched starts afresh
    // once the records are written.
    std::vector<int> touchedIndexes() const;
    void forgetTouched();

    // Changes whenever an entry may have changed, to a number no directory of
    // this process had before: equal revisions mean equal entries.
    std::uint64_t revision() const { return revision_; }

    // The code page of the texts (null: UTF-8). Setting it reads every entry's
    // texts in it; the records are not changed.
    const std::shared_ptr<const TextCodec>& codec() const { return codec_; }
    void setCodec(std::shared_ptr<const TextCodec> codec);
    // The bytes text takes in a field of this directory (limits count these).
    std::size_t storedSize(std::string_view text) const;
    // Refuses text the code page cannot represent (Reason::notRepresentable,
    // subject: the first such character, detail: the text).
    Status representable(std::string_view text) const;

    // Indexed look-ups, exact names.
    bool hasFolderNamed(std::string_view name) const;
    bool hasFileNamed(std::string_view name) const;  // any stored file, companions included
    int indexOfFolder(std::string_view name) const;
    int indexOfMainItem(std::string_view name) const;
    // Entries whose owner is exactly ownerName, in directory order.
    std::vector<int> companionsOf(std::string_view ownerName) const;
    // Main items in folderPath ("" the root) whose companion folder is exactly
    // companionFolder, in directory order.
    std::vector<int> pagesWithCompanionFolder(std::string_view folderPath,
                                              std::string_view companionFolder) const;

private:
    void reserveAll(std::size_t atLeast);
    void changed();
    void dropTables();
    // The first entry whose trimmed name is trimmedName and for which pred holds; -1 when none.
    int firstNamed(std::string_view trimmedName,
                   const std::function<bool(const TDVDirectoryItem&)>& pred) const;
    // Whether the look-up tables answer the next look-up. The first few after
    // a change scan the entries instead: one scan costs a small part of
    // building the tables, so a single change in a large directory need not
    // build them, while many look-ups still pay for them.
    bool useTables() const;
    void ensureIndex() const;
    void indexItem(int index) const;

    // Made at the first read; declared before the entries, which go first.
    std::unique_ptr<TextArena> texts_;
    std::vector<TDVDirectoryItem, LargePageAllocator<TDVDirectoryItem>> items_;
    std::shared_ptr<const TextCodec> codec_;
    std::uint64_t revision_ = 0;
    // What touchedIndexes gives: flags of single entries, and the first entry
    // of the shifted or added tail (count() when none).
    std::vector<bool> touched_;
    std::size_t shiftedFrom_ = SIZE_MAX;
    void shiftFrom(std::size_t index) { shiftedFrom_ = std::min(shiftedFrom_, index); }
    // Look-ups keyed by trimmed name and by owner; built lazily, kept up to
    // date while entries are only appended, dropped on any other change.
    mutable bool indexValid_ = false;
    mutable int scans_ = 0;
    // Looked up by a view of the text, so that a look-up makes no string.
    using IndexTable =
        std::pmr::unordered_map<std::pmr::string, std::pmr::vector<int>, TextHash, std::equal_to<>>;
    static void addTo(IndexTable& table, std::string_view key, int index);
    // The tables' nodes, keys and lists come one after another from their own
    // arena and go all at once: a node at a time, building and dropping the
    // tables of a large directory cost more than filling them.
    struct Tables {
        TextArena memory;  // declared first, so that it goes last
        IndexTable byName{IndexTable::allocator_type(&memory)};
        IndexTable byOwner{IndexTable::allocator_type(&memory)};
        // Main items keyed by their folder path, "/" and their companion folder.
        IndexTable byCompanionFolder{IndexTable::allocator_type(&memory)};
    };
    mutable std::unique_ptr<Tables> tables_;
};

}  // namespace pv
