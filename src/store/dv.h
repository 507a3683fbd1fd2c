#pragma once
// The container engine: the one object through which the program reads and
// changes an open container. It holds the container file open with an
// exclusive lock for as long as it lives; only the header and the directory
// are kept in memory, file bytes stream through a fixed buffer.

#include "codepage.h"
#include "container_path.h"
#include "dv_directory.h"
#include "dv_header.h"
#include "dv_pub.h"
#include "file.h"
#include "names.h"
#include "pages.h"
#include "recovery.h"
#include "status.h"
#include "walk.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pv {

struct BookmarkRow {
    std::string bookmark;  // as stored
    std::string name;
    int index = -1;
};

struct FoundRow {
    std::string name;
    int index = -1;
};

enum class FindScope { all = 0, folders = 1, items = 2 };

struct ContainerOptions {
    // The code page of a container whose texts are not all UTF-8 (a name
    // canonicalCodePage gives); the front ends choose it by language or option.
    std::string legacyCodePage = kDefaultLegacyCodePage;
};

class TDV {
public:
    // Opens the container at path, or creates it when no file is there.
    // On a wrong kind or password the engine is not returned and the file
    // stays exactly as it was.
    // Texts are UTF-8 to the caller whatever the container holds: when not all
    // of its texts are UTF-8 they are read and written in options.legacyCodePage.
    static std::unique_ptr<TDV> Create(const std::string& path, std::string_view password,
                                       Status* status, FileSystem& fs = systemFileSystem(),
                                       const ContainerOptions& options = {});
    // Creates a new container; Code::refused when the path exists.
    static std::unique_ptr<TDV> createNew(const std::string& path, std::string_view password,
                                          Status* status, FileSystem& fs = systemFileSystem(),
                                          const ContainerOptions& options = {});
    // Opens an existing container; one the user may not write is opened for
    // reading only. Does not recover; run recoverFromBackup first.
    static std::unique_ptr<TDV> openExisting(const std::string& path, std::string_view password,
                                             Status* status, FileSystem& fs = systemFileSystem(),
                                             const ContainerOptions& options = {});

    TDV(const TDV&) = delete;
    TDV& operator=(const TDV&) = delete;
    // Flushes when anything changed since the last flush; errors are lost here,
    // so callers that care call flush() first.
    ~TDV();

    const std::string& path() const { return path_; }
    FileSystem& fileSystem() const { return fs_; }
    const TDVHeader& header() const { return header_; }
    const TDVDirectory& directory() const { return directory_; }
    bool changed() const { return changed_; }
    // Opened for reading only, because the file may not be written.
    bool readOnly() const { return readOnly_; }
    // Sentences for the user about what opening tidied up (a leftover removed).
    const std::vector<Status>& notices() const { return notices_; }

    // The encoding of the container's texts: "UTF-8" or the legacy code page.
    // Detected when every text is UTF-8; chosen (by the open options) otherwise.
    std::string namesEncoding() const;
    bool namesEncodingDetected() const { return encodingDetected_; }
    // In a legacy container, the fields that are UTF-8 all the same.
    const std::vector<MixedField>& mixedFields() const { return mixed_; }
    // Fields whose bytes neither UTF-8 nor the code page define (kept as they are).
    std::vector<MixedField> undecodableFields() const;
    // Rewrites every text in codePage ("UTF-8" or a name canonicalCodePage
    // gives), each taken from the encoding it is valid in; fields whose bytes
    // do not change are left as they are. Refused, with nothing changed, when a
    // text does not decode, cannot be represented or would not fit its field.
    // Changes the directory in memory only: run it as a change.
    Status recode(const std::string& codePage);

    // Writes the header and the directory into the container and syncs it. When
    // no backup lies beside the container, it first backs up what is on disk and
    // removes that backup once the new state is synced, so an interrupted flush
    // is always undone at the next open. A directory that stays where it is on
    // disk is rewritten only in the records that differ (and the backup holds
    // only those); when nothing differs, nothing is written at all.
    Status flush();
    // A byte copy of the container at target, written aside and renamed into
    // place; the engine stays on its own file. The container itself is refused.
    Status saveAs(const std::string& target);
    // Rewrites the container without gaps into a new file beside it, then
    // replaces the original; refused when the disk lacks the room. Entries
    // whose stored bytes overlap keep sharing them (each byte is copied once),
    // and the new file replaces the original only once it reads back as
    // written (Reason::compactedUnsound otherwise; it is removed). With
    // replaced, the original's handle is handed over instead of closed, so the
    // caller chooses when its blocks are freed, which can wait for the disk.
    Status compact(std::unique_ptr<FileHandle>* replaced = nullptr);
    // Stores the trimmed text as the password at the next flush; refuses one
    // the file cannot hold.
    Status setPassword(std::string_view text);
    // The backup of a change: the header and directory in memory, written and
    // synced beside the container. Flushes keep it until deleteBackup.
    Status writeBackup();
    // Removes the backup: the change is saved.
    Status deleteBackup();
    std::string backupPath() const { return backupPathFor(path_); }

    // Sizes for the user: the file, the payload that live entries reference,
    // and the unreferenced bytes a compaction would reclaim.
    std::uint64_t fileSize() const { return fileSize_; }
    std::uint64_t liveBytes() const;
    std::uint64_t gapBytes() const;

    // --- folders and items ---
    // Appends a folder under parent (-1 the root); refused by the rules of names.h.
    Status addFolder(int parent, std::string_view name, int* index = nullptr);
    // Creates the missing folders of relativePath ("x/y/") under parent and
    // gives the index of the deepest. Only folder entries count as existing.
    Status ensureFolderPath(int parent, std::string_view relativePath, int* index);
    bool folderNameFree(int parent, std::string_view name) const;
    bool itemNameFree(int folder, std::string_view name) const;

    struct AddFileArgs {
        int folder = -1;
        std::string sourcePath;
        std::string storedName;  // blank: the source's own name
        // Blank dates are taken from the source file (local time).
        std::string createdDate;
        std::string modifiedDate;
        std::string accessedDate;
        std::string extraCode = "0000";
        std::string companionFolder;  // blank: derived from the stored name
        // The files of the companion folder, when the caller has listed them
        // already (a folder import walks them anyway); null: listed here.
        const std::vector<std::string>* companionFiles = nullptr;
        // Receives the companion files left out, with the reason: a name the
        // rules refuse, a link that leads out of the companion folder, a
        // companion folder that is itself a link.
        std::vector<SkippedFile>* skipped = nullptr;
        // For a folder import: the imported folder, open, with sourcePath below
        // it. The source is then looked up there, and so is its companion
        // folder, without following a link (a link that leads to a file inside
        // the imported folder is read as that file). Null: sourcePath is
        // opened as given, links followed, as the file a user named.
        const DirHandle* within = nullptr;
        // With within: the source's own folder, open, when the caller has it
        // (the pages of one folder share it); null: opened here.
        const DirHandle* sourceFolder = nullptr;
    };
    // Stores a file and the files of its companion folder beside it. Code::notFound
    // when the source is missing, Code::emptyFile when it holds no bytes, Code::refused
    // at the format's limits or for a name the rules of names.h refuse (with its
    // nameProblem). On any failure the container is as it was before.
    Status addFile(const AddFileArgs& args, int* index = nullptr);
    struct ReplaceFileArgs {
        // Blank dates are taken from the source file (local time).
        std::string modifiedDate;
        std::string accessedDate;
        std::vector<SkippedFile>* skipped = nullptr;  // as in AddFileArgs
    };
    // Replaces the item at index (a main item) and its companion files by the
    // file at sourcePath and the files of its companion folder beside it, found
    // under the item's companionFolder name. The item keeps its name, folder,
    // creation date, extra code, bookmark, memo and companion folder name; it
    // becomes a new entry at the end of the directory, whose index newIndex
    // receives. The new bytes are written before the old entries leave, and the
    // directory changes once: a failure leaves the old item as it was, and the
    // next flush stores the old item or the new one, never neither. Refused
    // like addFile, and with Code::notFound when index is no main item.
    Status replaceFile(int index, const std::string& sourcePath, const ReplaceFileArgs& args,
                       int* newIndex = nullptr);
    // What extractItem does with names that are already there.
    enum class Existing {
        replace,  // a file there is replaced, the companion folder written into
        keep,     // nothing there is touched: the item is refused instead
    };
    // Writes an item to target and its companion files into the folder named by its
    // companionFolder beside target. Names that would leave that place are refused
    // before anything is written. A file is never left cut short: it stands whole
    // under its name or not at all (with Existing::replace the file it replaces
    // stays until the new one is whole). With Existing::keep a name that is taken
    // (on a disk that ignores letter case, also under another case) refuses the
    // item, and a refused or failed item leaves nothing of itself behind; of two
    // companion files whose names the disk takes for one, the first is written.
    Status extractItem(int index, const std::string& target, Existing existing = Existing::replace);
    // The same with target the name fileName in the open folder folder: no
    // link below that folder is followed in checking, making or writing.
    Status extractItemAt(int index, const DirHandle& folder, const std::string& fileName,
                         Existing existing);
    // The most bytes readItem hands to its sink at once.
    static constexpr std::size_t kReadChunk = std::size_t{1} << 20;
    using ByteSink = std::function<Status(std::span<const char> bytes)>;
    // Hands the stored bytes of the file at index (an item or a companion file)
    // to sink, in order, in pieces of at most kReadChunk bytes. Code::notFound
    // for a folder or no entry, Code::damaged when the bytes lie outside the
    // stored data; the first error sink returns ends the read and is returned.
    Status readItem(int index, const ByteSink& sink) const;
    // Removes a folder with everything below it, or an item with its companion files.
    void deleteEntry(int index);
    std::vector<std::string> listFolderItems(int folder) const;
    // The same, as entry indexes in directory order.
    std::vector<int> folderItemIndexes(int folder) const;

    // Drops every entry from index count on and sets the directory offset back:
    // undoes additions that have not been flushed (their bytes become a gap).
    void dropAddedEntries(int count, std::uint32_t directoryOffset);

    // --- names, notes, search (change the directory in memory only) ---
    // Each refuses a name that the rules of names.h refuse, with its nameProblem.
    Status renameFolder(int index, std::string_view newName);
    Status renameItem(int index, std::string_view newName);
    // Moves an item and its companion files into the folder at targetFolderPath ("" root);
    // refused when the name is taken there, also by the item itself (it is there already).
    Status moveItem(int index, std::string_view targetFolderPath);
    // Moves a folder with everything below it under targetFolder (-1 the root);
    // refused into its own subtree or when the name is taken there.
    Status moveFolder(int index, int targetFolder);

    // --- copies inside the container (append stored bytes; flush or change after) ---
    // Called after each copied entry with how many of all are copied.
    using CopyProgress = std::function<void(std::size_t done, std::size_t total)>;
    // Stores a copy of the item at index, with its companion files, in
    // targetFolder (-1 the root): the stored bytes are copied inside the file,
    // and the copy keeps every field but its name and place (dates, extra code,
    // bookmark, memo, companion folder). Refused by the name rules of a move, and
    // as damaged when a stored byte lies outside the data; a refused or failed
    // copy adds nothing. index receives the copy's entry index.
    Status copyItem(int index, int targetFolder, int* newIndex = nullptr,
                    const CopyProgress& progress = {});
    // Stores a copy of the folder at index with everything below it (sub-folders,
    // items, their companion files and notes) under targetFolder, under the same
    // name. Refused into its own subtree or where the name is taken, and as a
    // whole when anything below it is damaged. newIndex receives the copied
    // folder's entry index.
    Status copyFolder(int index, int targetFolder, int* newIndex = nullptr,
                      const CopyProgress& progress = {});
    using NoteEditor = std::function<std::string(const std::string& text, int which)>;
    // Hands the bookmark (which 0) or memo (1) to editor and keeps what it
    // returns, as setNote does.
    Status editNote(int index, int which, const NoteEditor& editor);
    // Stores the note, cut between characters to what the field holds; a note
    // that leaves the entry as it was changes nothing, so the engine has
    // nothing to write. Refuses a note the container's code page cannot represent.
    Status setNote(int index, int which, std::string_view text);
    void clearBookmark(int index);
    void clearAllBookmarks();
    std::vector<BookmarkRow> listBookmarks() const;
    std::vector<FoundRow> findByName(std::string_view text, FindScope scope) const;

private:
    // Tests reach the directory through it to plant damage that files from
    // outside may carry.
    friend struct TDVTestAccess;

    TDV(std::string path, FileSystem& fs);
    static std::unique_ptr<TDV> open(const std::string& path, std::string_view password,
                                     bool mayCreate, bool mustCreate, Status* status,
                                     FileSystem& fs, const ContainerOptions& options);
    Status load(std::string_view password, const ContainerOptions& options);
    // Takes the texts as UTF-8 when they all are, else in the legacy code page.
    void detectEncoding(const std::shared_ptr<const TextCodec>& legacy);
    Status initialise();
    Status checkNewName(const std::string& name) const;
    // addFile into the folder at folderPath ("" the root); the main item at
    // replacing (-1 none) does not count as taking the new item's names.
    Status addFileIn(const std::string& folderPath, const AddFileArgs& args, int replacing,
                     int* index);
    Status removeLeftovers();
    // Whether a directory of that many entries still ends inside the format's limit.
    bool directoryFits(std::uint64_t entries) const;
    Status writable() const;
    // Backs up the header and directory as they stand on disk, unless a backup
    // is already there; every write over them comes after it.
    Status beginChange();
    // The flush of a directory that stays where it is on disk: backs up and
    // rewrites only the records that differ from the disk's, and the header;
    // writes nothing when nothing differs.
    Status flushInPlace();
    // flush's work; flush notes whether it failed.
    Status flushChanges();
    // Puts back what the engine's own backup of some records holds, when a
    // flush in place failed after writing it; then removes that backup.
    Status settlePartialBackup();
    // Writes the backup file: head (a header, or the mark of a backup of some
    // records), body, then the identity of the container whose header, as it
    // stands on disk, is header; synced with its folder.
    Status storeBackup(const std::uint8_t* header, std::span<const std::uint8_t> head,
                       std::span<const std::uint8_t> body);
    // The same, with a body of bodySize bytes that body writes into out at at.
    Status storeBackup(const std::uint8_t* header, std::span<const std::uint8_t> head,
                       std::uint64_t bodySize,
                       const std::function<Status(FileHandle& out, std::uint64_t at)>& body);
    // Writes the stored bytes of the file at index into a file at path: with
    // replace, into a new file beside it that then takes its name; else into a
    // new file of that name, refused when the name is taken. On failure nothing
    // of it is left.
    Status writeStored(int index, const DirHandle& folder, const std::string& name,
                       bool replace) const;
    Status rePrefix(const std::string& oldPath, const std::string& newPath);
    // Appends copies of entries whose stored bytes are copied from where their
    // offsets point now; nothing is added unless every byte was written.
    Status appendCopies(std::vector<TDVDirectoryItem> entries, const CopyProgress& progress,
                        int* firstIndex);
    // Refuses a path that names the container or its backup.
    Status notThisContainer(const std::string& path, const PathInfo& info) const;

    std::string path_;
    FileSystem& fs_;
    std::unique_ptr<FileHandle> file_;
    TDVHeader header_;
    TDVDirectory directory_;
    std::uint64_t fileSize_ = 0;
    bool changed_ = false;
    bool readOnly_ = false;
    bool flushFailed_ = false;  // the last flush failed: closing does not try it again
    // The header and directory as they stand on disk, for the backup of an
    // in-place rewrite.
    std::uint32_t committedOffset_ = 0;
    std::uint32_t committedCount_ = 0;
    bool journal_ = false;     // a backup of the state before the change lies beside the container
    bool ownJournal_ = false;  // the engine made it, and its next flush removes it
    // The engine's own backup of some records, while the flush that made it
    // has not finished: the header and indexed records it holds.
    struct PartialBackup {
        bool active = false;
        std::uint8_t header[format::kHeaderSize] = {};
        std::vector<std::uint8_t> records;
    };
    PartialBackup partial_;
    PathInfo identity_;        // the container's device and inode, to know it under any name
    PathInfo backupIdentity_;  // the same for its backup file, while there is one
    std::vector<Status> notices_;
    std::vector<MixedField> mixed_;
    bool encodingDetected_ = true;
};

}  // namespace pv
