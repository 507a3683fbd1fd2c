/*
 * Runs one input of arbitrary bytes through the store in two roles: as a container, and as the
 * backup from which a sound container is recovered. Each resulting container is checked and
 * opened; if it opens, its items are extracted and exported, and its text fields are then read
 * again under a second code page. Codes and counts are gathered in an Outcome, which describe
 * turns into one line of text. Nothing is asserted here, so rejected input is an ordinary result.
 * Files live under the caller's scratch folder, whose input part is emptied at the start of each
 * run.
 */
#include "fuzz_body.h"

#include "delegating_fs.h"
#include "store/check.h"
#include "store/dv.h"
#include "store/format.h"
#include "store/transfer.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace pvfuzz {
namespace {

namespace fs = std::filesystem;

// The sound container is created with this password and every check and open uses it, so the two
// must stay the same.
constexpr char kPassword[] = "pw";

// The real file system without syncing: the fuzzer looks for crashes, not for
// durability, and syncing would make each input cost milliseconds.
class NoSyncFileSystem final : public pvtest::DelegatingFileSystem {
public:
    // Owns the real handle and forwards everything to it except sync.
    class Handle final : public pv::FileHandle {
    public:
        explicit Handle(std::unique_ptr<pv::FileHandle> real) : real_(std::move(real)) {}
        pv::Status readAt(std::uint64_t o, void* b, std::size_t n) override {
            return real_->readAt(o, b, n);
        }
        pv::Status readSome(std::uint64_t o, void* b, std::size_t n, std::size_t* g) override {
            return real_->readSome(o, b, n, g);
        }
        pv::Status writeAt(std::uint64_t o, const void* b, std::size_t n) override {
            return real_->writeAt(o, b, n);
        }
        // Reports success without doing anything, so code that syncs between two writes carries on
        // as usual.
        pv::Status sync() override { return {}; }
        pv::Status truncate(std::uint64_t l) override { return real_->truncate(l); }
        pv::Status size(std::uint64_t* l) override { return real_->size(l); }
        pv::Status lockExclusive() override { return real_->lockExclusive(); }
        pv::Status copyModeFrom(const std::string& p) override { return real_->copyModeFrom(p); }
        pv::Status info(pv::PathInfo* out) override { return real_->info(out); }

    private:
        std::unique_ptr<pv::FileHandle> real_;
    };

    // The real call is finished before the body of wrap runs, so wrap finds the new handle in out.
    pv::Status open(const std::string& p, const pv::OpenOptions& o,
                    std::unique_ptr<pv::FileHandle>* out) override {
        return wrap(real().open(p, o, out), out);
    }
    pv::Status createUnique(const std::string& prefix, std::string* p,
                            std::unique_ptr<pv::FileHandle>* out) override {
        return wrap(real().createUnique(prefix, p, out), out);
    }
    pv::Status syncDirectory(const std::string&) override { return {}; }

private:
    static pv::Status wrap(pv::Status st, std::unique_ptr<pv::FileHandle>* out) {
        // The real handle is moved into the wrapper before out is assigned, so the assignment does
        // not destroy it. After a failure out stays as the real call left it.
        if (st.ok()) *out = std::make_unique<Handle>(std::move(*out));
        return st;
    }
};

// The stream closes when the function returns, so the file is complete before the store opens it.
// A size of 0 leaves an empty file.
void writeBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Reads what a container offers, the way the tool and the window do.
void readAll(pv::TDV& dv, const std::string& out, ReadOutcome* outcome) {
    fs::create_directories(out);
    // Records the full count, while the loop below stops at 64 to bound the time for one input.
    // With 1000 entries, entries is 1000 and only indexes 0 to 63 are tried.
    outcome->entries = dv.directory().count();
    const int count = std::min(dv.directory().count(), 64);
    for (int i = 0; i < count; ++i) {
        if (dv.directory().items(i).isMainItem()) {
            ++outcome->items;
            // The target is named after the index, so a name stored in the input does not decide
            // where this file goes.
            const pv::Status st = dv.extractItem(i, out + "/item" + std::to_string(i));
            if (st.ok()) ++outcome->extracted;
            // An item that fails with some other code, such as damaged, is counted in items alone.
            if (st.code() == pv::Code::refused) ++outcome->refused;
        }
    }
    // The results of these calls are dropped; they are made only to run the code over the input's
    // directory.
    dv.listBookmarks();
    dv.findByName("a", pv::FindScope::all);
    dv.listFolderItems(-1);
    dv.directory().countUnder("a");
    pv::ExportReport report;
    outcome->exported = pv::exportDirectory(dv, -1, out, true, &report).code();
    // Taken from the report whatever code the export returned, so a partly finished export still
    // shows its counts.
    outcome->exportWritten = static_cast<int>(report.written.size());
    outcome->exportSkipped = static_cast<int>(report.skipped.size());
}

// Checks, opens and reads the container at path.
ReadOutcome readContainer(const std::string& path, const std::string& out, pv::FileSystem& fs) {
    ReadOutcome outcome;
    std::vector<pv::Problem> problems;
    // The result does not decide whether to go on: a container that fails the check is still
    // opened below.
    outcome.check = pv::checkContainer(path, kPassword, &problems, fs).code();
    outcome.problems = static_cast<int>(problems.size());
    pv::Status st;
    auto dv = pv::TDV::openExisting(path, kPassword, &st, fs);
    outcome.open = st.code();
    if (dv) readAll(*dv, out, &outcome);
    // Closes the first engine before the same file is opened again, so the two do not hold it at
    // once.
    dv.reset();
    // The same bytes in a multi-byte code page, where most byte pairs are
    // characters and a lead byte may stand last in a field.
    auto legacy = pv::TDV::openExisting(path, kPassword, &st, fs, {"GB18030"});
    // This pass adds nothing to the outcome; st is overwritten, but outcome.open was taken before.
    if (legacy) {
        legacy->listBookmarks();
        // One character outside ASCII, three bytes in UTF-8, so the search text differs from its
        // form in the code page.
        legacy->findByName("\xE6\x97\x85", pv::FindScope::all);
        legacy->undecodableFields();
        // Unlike readAll, this visits every entry, without the limit of 64.
        for (int i = 0; i < legacy->directory().count(); ++i) {
            for (int f = 0; f < pv::kTextFieldCount; ++f) {
                legacy->directory().items(i).getText(static_cast<pv::TextField>(f));
            }
        }
    }
    return outcome;
}

const char* codeName(pv::Code code) {
    switch (code) {
        case pv::Code::ok:
            return "ok";
        case pv::Code::notContainer:
            return "notContainer";
        case pv::Code::wrongPassword:
            return "wrongPassword";
        case pv::Code::damaged:
            return "damaged";
        case pv::Code::inUse:
            return "inUse";
        case pv::Code::ioError:
            return "ioError";
        case pv::Code::refused:
            return "refused";
        case pv::Code::notFound:
            return "notFound";
        case pv::Code::emptyFile:
            return "emptyFile";
    }
    // Reached only by a value that matches none of the cases.
    return "?";
}

// A container with 3 entries whose 2 main items both come out might read "check=ok problems=0
// open=ok entries=3 extracted=2/2 export=ok written=4". Refused and skipped appear only above
// zero.
std::string describe(const ReadOutcome& o) {
    std::string text = "check=" + std::string(codeName(o.check));
    if (o.check == pv::Code::ok) text += " problems=" + std::to_string(o.problems);
    text += " open=" + std::string(codeName(o.open));
    // The remaining fields are filled by readAll, which does not run unless the container opened.
    if (o.open != pv::Code::ok) return text;
    text += " entries=" + std::to_string(o.entries) + " extracted=" + std::to_string(o.extracted) +
            "/" + std::to_string(o.items);
    if (o.refused > 0) text += " refused=" + std::to_string(o.refused);
    text += " export=" + std::string(codeName(o.exported)) +
            " written=" + std::to_string(o.exportWritten);
    if (o.exportSkipped > 0) text += " skipped=" + std::to_string(o.exportSkipped);
    return text;
}

// A small sound container, made once: the backup half of each input is
// replayed onto a copy of it.
const std::vector<std::uint8_t>& soundContainer(const std::string& scratch) {
    // Built on the first call only; later calls return the same bytes, whatever scratch they pass.
    static std::vector<std::uint8_t> bytes = [&] {
        const std::string dir = scratch + "/seed";
        fs::create_directories(dir + "/web/p.files/img");
        std::ofstream(dir + "/web/p.htm") << "<html><img src=\"p.files/img/a.gif\"></html>";
        std::ofstream(dir + "/web/p.files/img/a.gif") << "GIF89a";
        NoSyncFileSystem nosync;
        pv::Status st;
        {
            // The inner block destroys the engine before the file is read back into memory.
            auto dv = pv::TDV::createNew(dir + "/c.wp", kPassword, &st, nosync);
            int folder = -1;
            dv->addFolder(-1, "A", &folder);
            pv::TDV::AddFileArgs a;
            a.folder = folder;
            a.sourcePath = dir + "/web/p.htm";
            dv->addFile(a);
            dv->flush();
        }
        std::ifstream in(dir + "/c.wp", std::ios::binary);
        // The extra brackets keep this from being parsed as a function declaration.
        std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
        fs::remove_all(dir);
        // A fixed creation date, which backups in the corpus can match: a
        // backup of another date is refused before most of its checks.
        std::memcpy(b.data() + pv::format::header::kCreatedDate, "20250115", 8);
        return b;
    }();
    return bytes;
}

}  // namespace

// The recovered container is described only after a successful recovery, since otherwise it was
// never read.
std::string describe(const Outcome& o) {
    std::string text = describe(o.container) + " | recovery=" + codeName(o.recovery);
    if (o.restored) text += " restored";
    if (o.discarded) text += " discarded";
    if (o.recovery == pv::Code::ok) text += " " + describe(o.recovered);
    return text;
}

Outcome exercise(const std::uint8_t* data, std::size_t size, const std::string& scratch) {
    NoSyncFileSystem nosync;
    const std::vector<std::uint8_t>& sound = soundContainer(scratch);
    const std::string dir = scratch + "/input";
    // Removes what the previous input left, so that its containers, backups and exported files
    // cannot influence this run.
    fs::remove_all(dir);
    fs::create_directories(dir);
    Outcome outcome;

    // The bytes as a container.
    const std::string container = dir + "/c.wp";
    writeBytes(container, data, size);
    outcome.container = readContainer(container, dir + "/out", nosync);

    // The bytes as the backup of a sound container.
    const std::string other = dir + "/d.wp";
    writeBytes(other, sound.data(), sound.size());
    // Recovery is given only the container's path, so the input has to lie at the path that
    // backupPathFor derives from it.
    writeBytes(pv::backupPathFor(other), data, size);
    pv::RecoveryReport report;
    outcome.recovery = pv::recoverFromBackup(other, &report, nosync).code();
    outcome.restored = report.restored;
    outcome.discarded = report.discarded;
    // Uses a second output folder, so this export does not meet files from the first container.
    if (outcome.recovery == pv::Code::ok)
        outcome.recovered = readContainer(other, dir + "/out2", nosync);
    return outcome;
}

}  // namespace pvfuzz
