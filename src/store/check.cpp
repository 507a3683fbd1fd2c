/*
 * Examines a container through a read-only handle and gathers what it finds as Problem entries,
 * while the returned Status tells only whether the examination could be carried out. The header
 * and password come first, then a leftover backup, the directory's position and the text
 * encodings, since the passes over the entries need a directory that could be located and read.
 * Those passes share two collections: the stored byte ranges, gathered with the per-entry checks
 * and compared at the end, and the companion folder names, which must be complete before other
 * names are held against them.
 */
#include "check.h"

#include "container_path.h"
#include "dv.h"
#include "dv_contents.h"
#include "dv_directory.h"
#include "dv_header.h"
#include "dv_pub.h"
#include "format.h"
#include "pages.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

namespace pv {

Status checkContainer(const std::string& givenPath, std::string_view password,
                      std::vector<Problem>* problems, FileSystem& fs,
                      std::string_view legacyCodePage) {
    const std::shared_ptr<const TextCodec> legacy =
        TextCodec::make(canonicalCodePage(legacyCodePage));
    if (!legacy) {
        return Status::error(Code::refused, Reason::unknownCodePage, std::string(legacyCodePage));
    }
    const std::string path = resolvedContainerPath(givenPath, fs);
    std::unique_ptr<FileHandle> file;
    PV_RETURN_IF_ERROR(openLocked(fs, path, {OpenMode::readOnly, /*noFollow=*/true}, &file));
    std::uint64_t size = 0;
    PV_RETURN_IF_ERROR(file->size(&size));
    TDVHeader header;
    PV_RETURN_IF_ERROR(readHeader(*file, size, path, &header));
    PV_RETURN_IF_ERROR(checkPassword(header, path, password, *legacy));
    // Leaves why at its default, so a reader of the Problem takes the text. Findings are appended
    // without clearing the list, and problems must not be null.
    auto report = [&](int index, std::string text) {
        problems->push_back({index, std::move(text), {}});
    };
    // A backup that is not this container's is never applied; it stays
    // beside the container until someone deals with it.
    if (fs.lstat(backupPathFor(path)).exists) {
        Status belongs = backupBelongsTo(fs, *file, path);
        // Here the reason travels in why and the text stays empty. The check goes on, because the
        // container can still be examined beside a foreign backup.
        if (!belongs.ok()) problems->push_back({-1, {}, belongs});
    }
    // Both bad places end the check with an ok status and one problem for the whole file: without
    // a directory to read there are no entries for the passes below.
    switch (directoryPlace(header, size)) {
        case DirectoryPlace::fits:
            break;
        case DirectoryPlace::tooManyEntries:
            report(-1, "the header counts " + std::to_string(header.entryCount) +
                           " entries; at most " + std::to_string(format::kMaxEntries) +
                           " are possible");
            return {};
        case DirectoryPlace::outsideFile:
            report(-1, "the directory (" + std::to_string(header.entryCount) +
                           " entries at offset " + std::to_string(header.directoryOffset) +
                           ") does not fit in the file of " + std::to_string(size) + " bytes");
            return {};
    }
    TDVDirectory directory;
    PV_RETURN_IF_ERROR(readDirectory(*file, header, &directory));
    std::vector<MixedField> mixed;
    detectEncoding(header, &directory, legacy, &mixed);
    // Fields written as UTF-8 beside texts in the code page: other readers show them garbled.
    for (const MixedField& m : mixed) {
        // A negative index stands for the password, which belongs to the header and so has no
        // entry to name.
        if (m.index < 0) {
            report(-1, "the password is UTF-8 while the names are in " + legacy->codePage());
        } else {
            report(m.index, "entry " + std::to_string(m.index) + " \"" + directory.nameAt(m.index) +
                                "\" has its " + textFieldName(m.field) +
                                " in UTF-8 while the names are in " + legacy->codePage());
        }
    }
    for (int i = 0; i < directory.count(); ++i) {
        for (int f = 0; f < kTextFieldCount; ++f) {
            const auto field = static_cast<TextField>(f);
            if (!directory.items(i).textUndecodable(field)) continue;
            report(i, "entry " + std::to_string(i) + " \"" + directory.nameAt(i) + "\" has " +
                          textFieldName(field) + " bytes that neither UTF-8 nor " +
                          legacy->codePage() + " defines");
        }
    }

    // A half-open range, end being the first byte after the data. The index is kept because
    // sorting loses the directory order.
    struct Range {
        std::uint64_t begin, end;
        int index;
    };
    std::vector<Range> ranges;
    for (int i = 0; i < directory.count(); ++i) {
        const TDVDirectoryItem& e = directory.items(i);
        const std::string name = e.getName();
        const std::string label = "entry " + std::to_string(i) + " \"" + name + "\"";
        if (isBlank(name)) report(i, "entry " + std::to_string(i) + " has no name");
        if (e.kind() != format::kKindFile && e.kind() != format::kKindFolder) {
            report(i, label + " has the unknown kind " + std::to_string(e.kind()));
        }
        // The remaining checks concern stored bytes and owning pages, so folders leave here.
        if (e.isFolder()) continue;
        const std::uint64_t begin = e.offset(), end = begin + e.dataLength();
        if (!liesInPayload(e, header.directoryOffset)) {
            report(i, label + " stores bytes " + std::to_string(begin) + " to " +
                          std::to_string(end) + ", outside the data area (" +
                          std::to_string(format::kHeaderSize) + " to " +
                          std::to_string(header.directoryOffset) + ")");
        } else if (end > begin) {
            // Only non-empty ranges inside the data area take part in the overlap test. An empty
            // file at offset 500 would otherwise be reported against a neighbour holding 400 to
            // 600, though it shares no byte with it.
            ranges.push_back({begin, end, i});
        }
        if (!e.ownerIsBlank() && directory.indexOfMainItem(e.getOwner()) < 0) {
            report(i, label + " belongs to the page \"" + e.getOwner() + "\", which is missing");
        }
    }
    // Names: two entries of one name cannot be told apart (a delete of one takes
    // both), and a page's companion folder must not meet another name on disk.
    std::unordered_map<std::string, int> firstOfName;  // folders and main items
    std::unordered_map<std::string, int> diskNames;    // folder path + "/" + disk name
    for (int i = 0; i < directory.count(); ++i) {
        const TDVDirectoryItem& e = directory.items(i);
        const std::string name = e.getName();
        if (isBlank(name)) continue;
        const std::string label = "entry " + std::to_string(i) + " \"" + name + "\"";
        if (e.isFolder() || e.ownerIsBlank()) {
            // try_emplace keeps the first index when the name is already there, so with entries 2,
            // 5 and 9 of one name, both 5 and 9 are reported against 2.
            auto [at, fresh] = firstOfName.try_emplace(name, i);
            if (!fresh) {
                report(i, label + " has the same name as entry " + std::to_string(at->second));
            }
        }
        if (e.isMainItem() && !isBlank(e.getCompanionFolder())) {
            // Extraction and export refuse such a page; check must not call it sound.
            if (!isSafeComponent(e.getCompanionFolder())) {
                report(i, label + " has the companion folder \"" + e.getCompanionFolder() +
                              "\", which would lead out of its folder");
            }
            // The key joins the page's own folder and its companion folder: "A/rome.htm" with
            // "rome_files" gives "A/rome_files", and the same page at the root gives
            // "/rome_files".
            const std::string key = itemNameIn(folderPart(name), e.getCompanionFolder());
            auto [at, fresh] = diskNames.try_emplace(key, i);
            if (!fresh) {
                report(i, label + " keeps its companion files in \"" + e.getCompanionFolder() +
                              "\", as entry " + std::to_string(at->second) + " does");
            }
        }
        if (!e.ownerIsBlank()) {
            // Stored paths become disk paths below the companion folder.
            const std::string cp = e.getCompanionPath();
            std::vector<std::string> folders;
            // Three tests feed one flag, so an entry is reported once here however many of them
            // fail.
            bool leaves = !companionPathFolders(cp, &folders);
            if (!isSafeComponent(ownName(name))) leaves = true;
            if (!isSafeComponent(e.getCompanionFolder())) leaves = true;
            if (leaves) {
                report(i, label + " has the companion path \"" + cp +
                              "\", which would lead out of its companion folder");
            }
        }
    }
    // This needs a pass of its own: entry 0 may collide with the companion folder of entry 7,
    // which is known only once the loop above has finished.
    for (int i = 0; i < directory.count(); ++i) {
        const TDVDirectoryItem& e = directory.items(i);
        if (!(e.isFolder() || e.ownerIsBlank())) continue;
        const std::string name = e.getName();
        // Cutting and rejoining the name brings it to the form of the keys. A root folder stored
        // as "rome_files" becomes "/rome_files" and so meets the key of a root page's companion
        // folder.
        auto at = diskNames.find(itemNameIn(folderPart(name), ownName(name)));
        if (at != diskNames.end() && at->second != i) {
            report(i, "entry " + std::to_string(i) + " \"" + name +
                          "\" has the name of the companion folder of entry " +
                          std::to_string(at->second));
        }
    }
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.begin < b.begin; });
    // Each range is compared with the furthest-reaching one before it.
    std::size_t widest = 0;
    // Starting at 1 also covers an empty list and a single range, where nothing is compared.
    for (std::size_t k = 1; k < ranges.size(); ++k) {
        // With 100 to 500, 150 to 200 and 300 to 400, the third clears its neighbour but still
        // begins before 500, so it is reported against the first. Ranges that merely touch, such
        // as 100 to 200 and 200 to 300, pass.
        if (ranges[k].begin < ranges[widest].end) {
            const int a = ranges[k].index, b = ranges[widest].index;
            report(a, "entry " + std::to_string(a) + " \"" + directory.nameAt(a) +
                          "\" shares stored bytes with entry " + std::to_string(b) + " \"" +
                          directory.nameAt(b) + "\"");
        }
        if (ranges[k].end > ranges[widest].end) widest = k;
    }
    return {};
}

}  // namespace pv
