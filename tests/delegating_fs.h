/*
 * Passes each file system call, with its arguments unchanged, to the object that real() returns,
 * and gives the result back as it came. It keeps no state of its own. Calls go straight to the
 * real object and not through this one, so an override in a derived class affects only callers of
 * that one method: changing open, for instance, leaves createUnique and openAt as they were.
 */
#pragma once
// A file system that hands every call to the real one; tests derive from it
// and change only what they study (no write access, a full disk, no syncing).

#include "store/file.h"

namespace pvtest {

class DelegatingFileSystem : public pv::FileSystem {
public:
    // The handle stored in out is the real one, so later reads, writes and syncs on it bypass the
    // derived class. To change those, a test has to wrap the handle here.
    pv::Status open(const std::string& p, const pv::OpenOptions& o,
                    std::unique_ptr<pv::FileHandle>* out) override {
        return real().open(p, o, out);
    }
    pv::Status createUnique(const std::string& prefix, std::string* p,
                            std::unique_ptr<pv::FileHandle>* out) override {
        return real().createUnique(prefix, p, out);
    }
    // Forwarded apart from renameNoReplace and renameAt; a test that makes renaming fail must
    // override whichever of them the code under test calls.
    pv::Status rename(const std::string& a, const std::string& b) override {
        return real().rename(a, b);
    }
    pv::Status renameNoReplace(const std::string& a, const std::string& b) override {
        return real().renameNoReplace(a, b);
    }
    pv::Status remove(const std::string& p) override { return real().remove(p); }
    pv::Status removeDirectory(const std::string& p) override { return real().removeDirectory(p); }
    pv::Status makeDirectory(const std::string& p) override { return real().makeDirectory(p); }
    pv::Status makeNewDirectory(const std::string& p) override {
        return real().makeNewDirectory(p);
    }
    // Covers directories only. Syncing a file goes through its handle, so a test without syncing
    // has to replace both.
    pv::Status syncDirectory(const std::string& p) override { return real().syncDirectory(p); }
    // Returns a PathInfo and no Status, so a test that fakes a result here must express it in the
    // PathInfo.
    pv::PathInfo stat(const std::string& p) override { return real().stat(p); }
    pv::PathInfo lstat(const std::string& p) override { return real().lstat(p); }
    // A test can fake a full disk by storing its own number in b, but that alone does not limit
    // what the real handles write.
    pv::Status freeSpace(const std::string& p, std::uint64_t* b) override {
        return real().freeSpace(p, b);
    }
    pv::Status realPath(const std::string& p, std::string* out) override {
        return real().realPath(p, out);
    }
    pv::Status listDirectory(const std::string& p, std::vector<pv::DirEntry>* entries) override {
        return real().listDirectory(p, entries);
    }
    pv::Status openDirectory(const std::string& p, std::unique_ptr<pv::DirHandle>* out) override {
        return real().openDirectory(p, out);
    }
    // The directory handle reaches the real file system just as the caller passed it, here and in
    // the other calls ending in At.
    pv::Status openDirectoryAt(const pv::DirHandle& at, const std::string& r,
                               std::unique_ptr<pv::DirHandle>* out) override {
        return real().openDirectoryAt(at, r, out);
    }
    // Another source of file handles besides open and createUnique, with the file's PathInfo
    // returned alongside.
    pv::Status openAt(const pv::DirHandle& at, const std::string& r, const pv::OpenOptions& o,
                      std::unique_ptr<pv::FileHandle>* out, pv::PathInfo* info) override {
        return real().openAt(at, r, o, out, info);
    }
    pv::PathInfo lstatAt(const pv::DirHandle& at, const std::string& r) override {
        return real().lstatAt(at, r);
    }
    pv::Status listDirectoryAt(const pv::DirHandle& at, const std::string& r,
                               std::vector<pv::DirEntry>* entries) override {
        return real().listDirectoryAt(at, r, entries);
    }
    pv::Status makeDirectoryAt(const pv::DirHandle& at, const std::string& r) override {
        return real().makeDirectoryAt(at, r);
    }
    pv::Status makeNewDirectoryAt(const pv::DirHandle& at, const std::string& r) override {
        return real().makeNewDirectoryAt(at, r);
    }
    pv::Status removeAt(const pv::DirHandle& at, const std::string& r) override {
        return real().removeAt(at, r);
    }
    pv::Status removeDirectoryAt(const pv::DirHandle& at, const std::string& r) override {
        return real().removeDirectoryAt(at, r);
    }
    pv::Status renameAt(const pv::DirHandle& at, const std::string& a,
                        const std::string& b) override {
        return real().renameAt(at, a, b);
    }
    pv::Status readLinkAt(const pv::DirHandle& at, const std::string& r,
                          std::string* target) override {
        return real().readLinkAt(at, r, target);
    }

protected:
    // Derived classes use this to do the real work before or after their own change. It returns a
    // reference, so nothing here owns the object.
    static pv::FileSystem& real() { return pv::systemFileSystem(); }
};

}  // namespace pvtest
