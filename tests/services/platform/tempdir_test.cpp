/*
 * Checks the private folder for temporary files: where it lies, which existing folders are
 * refused, and how its contents are made and removed. There are two ways to clean up.
 * removeTempCopies deletes the paths this process has noted, while removeStaleTempDirs looks
 * through the folder for directories whose owning process is gone. The tests place links, files of
 * other names and folders of a live second process next to the removable ones, to show that the
 * cleanup stops at them.
 */
#include "services/platform/tempdir.h"

#include "scoped_env.h"
#include "test_util.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace pv::platform {
namespace {

namespace fs = std::filesystem;

// Uses lstat, so a link reports its own mode and not that of its target. The mask 07777 keeps the
// set-id and sticky bits as well, so a comparison with 0700 fails if one of them is set.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Starts each test with no runtime folder and with TMPDIR inside the scratch folder, so
// privateTempDir uses the path from fallback() unless a test sets XDG_RUNTIME_DIR itself.
class PrivateTempDir : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("XDG_RUNTIME_DIR", std::nullopt);
        env_.set("TMPDIR", dir_.path());
    }

    // The name carries the effective user id: for user 1000 it is pagevault-1000 inside TMPDIR.
    std::string fallback() const { return dir_ / ("pagevault-" + std::to_string(::geteuid())); }

    // Declared before env_, so it is destroyed after it: the folder outlives the object that
    // manages the variables pointing into it.
    pvtest::ScratchDir dir_;
    pvtest::ScopedEnv env_;
};

TEST_F(PrivateTempDir, ChoosesTheRuntimeFolderElseTheTemporaryFolder) {
    fs::create_directories(dir_ / "run");
    ::chmod((dir_ / "run").c_str(), 0700);
    struct Case {
        const char* name;
        std::optional<std::string> runtime;
        std::string expected;
    } cases[] = {
        {"runtime folder", dir_ / "run", dir_ / "run/pagevault"},
        {"no runtime folder", std::nullopt, fallback()},
        {"runtime folder missing", dir_ / "gone", fallback()},
        {"runtime folder relative", "run", fallback()},
    };
    for (const auto& c : cases) {
        env_.set("XDG_RUNTIME_DIR", c.runtime);
        std::string path;
        const Status status = privateTempDir(&path);
        ASSERT_TRUE(status.ok()) << c.name << ": " << status.message();
        EXPECT_EQ(path, c.expected) << c.name;
        EXPECT_EQ(modeOf(path), 0700u) << c.name;
        // Three of the cases share the fallback path. Removing the folder makes each case create
        // it anew; fs::remove would fail on a folder that is not empty.
        fs::remove(path);
    }
}

TEST_F(PrivateTempDir, IsCreatedWithMode0700WhateverTheUmask) {
    // This umask would turn a plain mkdir with 0700 into 0500, taking the owner's write
    // permission, so the mode has to be set in a way the umask cannot change.
    const mode_t old = ::umask(0277);
    std::string path;
    const Status status = privateTempDir(&path);
    ::umask(old);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(modeOf(path), 0700u);
    // A second call accepts the folder it made.
    ASSERT_TRUE(privateTempDir(&path).ok());
    EXPECT_EQ(path, fallback());
}

TEST_F(PrivateTempDir, RefusesAFolderOthersCouldHavePlantedOrCanEnter) {
    const std::string target = fallback();
    struct Case {
        const char* name;
        // Puts something at the exact path privateTempDir is about to use.
        std::function<void()> plant;
        // Only root may give a folder to another user, so that case is skipped for everyone else.
        bool needsRoot;
    } cases[] = {
        {"link to a private folder",
         [&] {
             fs::create_directories(dir_ / "elsewhere");
             ::chmod((dir_ / "elsewhere").c_str(), 0700);
             fs::create_directory_symlink(dir_ / "elsewhere", target);
         },
         false},
        {"folder open to everyone",
         [&] {
             fs::create_directory(target);
             ::chmod(target.c_str(), 0777);
         },
         false},
        {"folder readable by the group",
         [&] {
             fs::create_directory(target);
             ::chmod(target.c_str(), 0750);
         },
         false},
        {"plain file", [&] { pvtest::writeFile(target, ""); }, false},
        {"folder of another user",
         [&] {
             fs::create_directory(target);
             ::chmod(target.c_str(), 0700);
             // A failing ASSERT inside a lambda leaves only the lambda, not the test around it.
             ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
         },
         true},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && ::geteuid() != 0) {
            std::cout << "[ note ] not root, cannot plant: " << c.name << "\n";
            continue;
        }
        c.plant();
        // The old value shows that a refusal empties the output, so a caller cannot go on with a
        // path from before.
        std::string path = "stale";
        const Status status = privateTempDir(&path);
        EXPECT_EQ(status.code(), Code::refused) << c.name << ": " << status.message();
        EXPECT_NE(status.message().find(target), std::string::npos) << c.name;
        EXPECT_EQ(path, "") << c.name;
        std::string file;
        // makeTempFile must depend on the same check: with the folder refused, it makes no file
        // and gives no path.
        EXPECT_FALSE(makeTempFile("page-", ".htm", &file).ok()) << c.name;
        EXPECT_EQ(file, "") << c.name;
        // Frees the path for the next case. For the link case this removes the link itself and not
        // the folder it leads to.
        fs::remove_all(target);
    }
    // Nothing was created through the link while it was in place.
    EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
}

TEST_F(PrivateTempDir, MakesUniquePrivateFilesAndFolders) {
    std::string folder;
    ASSERT_TRUE(privateTempDir(&folder).ok());
    std::string first, second;
    ASSERT_TRUE(makeTempFile("page-", ".htm", &first).ok());
    ASSERT_TRUE(makeTempFile("page-", ".htm", &second).ok());
    EXPECT_NE(first, second);
    for (const std::string& file : {first, second}) {
        const std::string name = fs::path(file).filename().string();
        EXPECT_EQ(fs::path(file).parent_path().string(), folder);
        // Six characters stand between prefix and suffix, so the name has 5 + 6 + 4 = 15
        // characters.
        EXPECT_EQ(name.size(), std::string("page-XXXXXX.htm").size()) << name;
        // rfind with position 0 can match only at the start, so this tests for the prefix.
        EXPECT_EQ(name.rfind("page-", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".htm") << name;
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(fs::file_size(file), 0u);
        EXPECT_EQ(modeOf(file), 0600u);
    }

    std::string sub;
    ASSERT_TRUE(makeTempDir("edit-", &sub).ok());
    EXPECT_EQ(fs::path(sub).parent_path().string(), folder);
    EXPECT_TRUE(fs::is_directory(sub));
    EXPECT_EQ(modeOf(sub), 0700u);

    std::string refused;
    // A slash in the prefix could lead out of the private folder or into another one, so both
    // functions refuse it.
    EXPECT_EQ(makeTempFile("../escape-", "", &refused).code(), Code::refused);
    EXPECT_EQ(makeTempDir("a/b", &refused).code(), Code::refused);
}

TEST_F(PrivateTempDir, RemovesWhatThisProgramWroteThereAndNothingElse) {
    std::string folder;
    ASSERT_TRUE(privateTempDir(&folder).ok());
    ASSERT_TRUE(removeTempCopies().ok());  // what earlier tests left noted
    // Written by this program: a temporary file, a folder holding a page and its
    // companion folder, and a companion folder written beside a temporary file.
    std::string file, view;
    ASSERT_TRUE(makeTempFile("edit-", ".htm", &file).ok());
    ASSERT_TRUE(makeTempDir("view-", &view).ok());
    pvtest::writeFile(view + "/page.htm", "page");
    pvtest::writeFile(view + "/page_files/a/pic.png", "picture");
    pvtest::writeFile(folder + "/edit_files/pic.png", "picture");
    // Paths from makeTempFile and makeTempDir are noted by those functions, as the removal of file
    // and view below shows. A companion folder written by other means has to be noted by hand.
    noteTempCopy(folder + "/edit_files");
    // Links inside lead to what must stay: a file and a folder of the user.
    pvtest::writeFile(dir_ / "mine/keep.txt", "keep");
    // Removal has to delete the links themselves. Following them would empty the user's folder
    // "mine".
    fs::create_symlink(dir_ / "mine", view + "/page_files/folder-link");
    fs::create_symlink(dir_ / "mine/keep.txt", view + "/file-link");
    // Not this program's: another running instance's copy, a path noted
    // outside the folder, and one that climbs out of it.
    pvtest::writeFile(folder + "/view-other/page.htm", "another instance");
    pvtest::writeFile(dir_ / "outside.txt", "outside");
    noteTempCopy(dir_ / "outside.txt");
    // As text this path begins with the private folder, yet it names the parent. A mere prefix
    // comparison would accept it and delete the whole scratch folder.
    noteTempCopy(folder + "/..");

    EXPECT_TRUE(removeTempCopies().ok());

    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(view));
    EXPECT_FALSE(fs::exists(folder + "/edit_files"));
    EXPECT_EQ(pvtest::readFile(dir_ / "mine/keep.txt"), "keep");
    EXPECT_EQ(pvtest::readFile(folder + "/view-other/page.htm"), "another instance");
    EXPECT_EQ(pvtest::readFile(dir_ / "outside.txt"), "outside");
    // Only the contents go; the private folder itself stays for later use.
    EXPECT_TRUE(fs::is_directory(folder));

    // Once removed, a path is forgotten: a later file of that name stays.
    pvtest::writeFile(file, "written by someone later");
    EXPECT_TRUE(removeTempCopies().ok());
    EXPECT_TRUE(fs::exists(file));
}

// A crash leaves a program's copies of pages in the clear. The next start
// removes them, but never the folders of a program that still runs, and
// follows no link.
TEST_F(PrivateTempDir, RemovesTheFoldersOfProgramsThatNoLongerRun) {
    std::string folder;
    ASSERT_TRUE(privateTempDir(&folder).ok());
    const std::vector<std::string> prefixes{"view-", "edit-"};

    // Another instance, running: a child that makes its folders and waits.
    int paths[2], release[2];
    ASSERT_EQ(::pipe(paths), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit in every branch, so it never returns into the test runner or
    // runs the destructors of the fixture it shares with the parent.
    if (child == 0) {
        std::string view, edit;
        if (!makeTempDir("view-", &view).ok() || !makeTempDir("edit-", &edit).ok()) ::_exit(1);
        pvtest::writeFile(view + "/page.htm", "the other's page");
        pvtest::writeFile(edit + "/page.htm", "the other's edit");
        const std::string both = view + "\n" + edit + "\n";
        // Sent only after both folders and their pages exist, so once the parent has read the
        // names it can rely on the folders being there.
        if (::write(paths[1], both.data(), both.size()) != static_cast<ssize_t>(both.size()))
            ::_exit(1);
        char c;
        (void)::read(release[0], &c, 1);  // never written: the child is killed
        ::_exit(0);
    }
    ::close(paths[1]);
    std::string written;
    char buffer[4096];
    // Reads until two line ends have arrived, since a pipe may deliver the text in pieces. With no
    // line end yet, the inner find gives npos, and npos + 1 wraps to 0, so the outer search starts
    // at the beginning and fails as well. If the child exits early, read returns 0 and the loop
    // ends, because the parent has closed its own write end.
    for (ssize_t n; written.find('\n', written.find('\n') + 1) == std::string::npos &&
                    (n = ::read(paths[0], buffer, sizeof buffer)) > 0;) {
        written.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(paths[0]);
    const std::string otherView = written.substr(0, written.find('\n'));
    // Skips the first path and its line end, and leaves out the last one. With paths of 10 and 12
    // characters the text has 24, and 24 - 10 - 2 = 12 are taken.
    const std::string otherEdit =
        written.substr(otherView.size() + 1, written.size() - otherView.size() - 2);
    ASSERT_TRUE(fs::is_directory(otherView)) << written;
    ASSERT_TRUE(fs::is_directory(otherEdit)) << written;

    // This program's own folder.
    std::string own;
    ASSERT_TRUE(makeTempDir("view-", &own).ok());
    pvtest::writeFile(own + "/page.htm", "own page");
    // Left by a crashed run: folders nobody holds, one with links to what must stay.
    pvtest::writeFile(dir_ / "mine/keep.txt", "keep");
    // A stale folder is known by its name, a given prefix plus six characters, and by having no
    // live holder. This one and edit-000000 meet both conditions.
    pvtest::writeFile(folder + "/view-Ab3xY9/page.htm", "crashed");
    pvtest::writeFile(folder + "/edit-000000/page_files/pic.png", "crashed");
    fs::create_symlink(dir_ / "mine", folder + "/view-Ab3xY9/folder-link");
    fs::create_symlink(dir_ / "mine/keep.txt", folder + "/edit-000000/file-link");
    // Not such folders: a link of such a name, a file of such a name, other names.
    fs::create_symlink(dir_ / "mine", folder + "/view-link01");
    // This name and view-link01 have the right form, so only their type keeps them. The three
    // entries below are real mismatches of name: edit_files lacks the hyphen, view-toolong7 has
    // eight characters after the prefix, and page- is not among the prefixes.
    pvtest::writeFile(folder + "/edit-file01", "a file");
    pvtest::writeFile(folder + "/edit_files/pic.png", "beside a temporary file");
    pvtest::writeFile(folder + "/view-toolong7/page.htm", "other name");
    pvtest::writeFile(folder + "/page-a1b2c3", "other prefix");

    EXPECT_TRUE(removeStaleTempDirs(prefixes).ok());

    EXPECT_FALSE(fs::exists(folder + "/view-Ab3xY9"));
    EXPECT_FALSE(fs::exists(folder + "/edit-000000"));
    // The links went with the stale folders, but the file they led to is untouched.
    EXPECT_EQ(pvtest::readFile(dir_ / "mine/keep.txt"), "keep");
    EXPECT_TRUE(fs::is_symlink(folder + "/view-link01"));
    for (const std::string& kept :
         {otherView + "/page.htm", otherEdit + "/page.htm", own + "/page.htm",
          folder + "/edit-file01", folder + "/edit_files/pic.png",
          folder + "/view-toolong7/page.htm", folder + "/page-a1b2c3"}) {
        EXPECT_TRUE(fs::exists(kept)) << kept;
    }

    // The other instance crashes: its folders are stale now.
    ::kill(child, SIGKILL);
    int status = 0;
    // kill only sends the signal. Waiting for the child makes sure it has ended and no longer
    // holds its folders before the second cleanup looks at them.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(release[0]);
    ::close(release[1]);
    EXPECT_TRUE(removeStaleTempDirs(prefixes).ok());
    EXPECT_FALSE(fs::exists(otherView));
    EXPECT_FALSE(fs::exists(otherEdit));
    // This process still runs, so its own folder outlasts the second cleanup too.
    EXPECT_TRUE(fs::exists(own + "/page.htm"));

    // Removed by its own program, the folder's lock goes with it.
    EXPECT_TRUE(removeTempDir(own).ok());
    EXPECT_FALSE(fs::exists(own));
    // The folder from makeTempDir is already gone by now, and the cleanup of noted paths must
    // still succeed.
    EXPECT_TRUE(removeTempCopies().ok());
}

}  // namespace
}  // namespace pv::platform
