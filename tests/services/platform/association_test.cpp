/*
 * Checks how the program registers itself as the handler of its file type for the current user.
 * One call writes a MIME package, a desktop entry and a line in mimeapps.list, and optionally
 * icons; the tests then read those files back from scratch folders that the XDG variables point
 * to. Mode 1 turns the association on, and the other modes tried turn it off without deleting the
 * files. The last test hands the results to the desktop's own tools.
 */
#include "services/platform/association.h"

#include "scoped_env.h"
#include "services/platform/process.h"
#include "test_util.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <unistd.h>

namespace pv::platform {
namespace {

namespace fs = std::filesystem;

// Key-value lines of a desktop entry's [Desktop Entry] group.
std::map<std::string, std::string> desktopKeys(const std::string& text) {
    std::map<std::string, std::string> keys;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Splits at the first equals sign, so a value may contain more of them. The group header
        // has none and drops out; a repeated key keeps its last value.
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

bool toolInstalled(const std::string& name) {
    int code = -1;
    // The name is passed as the shell's $0 and expanded inside quotes, so the shell never parses
    // it as code. The exit code starts at -1, so a run that sets none does not count as found.
    return runProgram({"/bin/sh", "-c", "command -v \"$0\" >/dev/null", name}, true, &code).ok() &&
           code == 0;
}

// Both XDG folders are moved into the scratch folder before each test, so the association files of
// the user running the tests are not touched.
class FileAssociation : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("XDG_DATA_HOME", dir_ / "data");
        env_.set("XDG_CONFIG_HOME", dir_ / "config");
    }

    // This and the next two helpers read the file again on each call, so a check made after
    // another setFileAssociation sees the new content.
    std::string package() const {
        return pvtest::readFile(dir_ / "data/mime/packages/pagevault.xml");
    }
    std::string entry() const {
        return pvtest::readFile(dir_ / "data/applications/pagevault.desktop");
    }
    std::string mimeApps() const { return pvtest::readFile(dir_ / "config/mimeapps.list"); }

    pvtest::ScratchDir dir_;
    pvtest::ScopedEnv env_;
};

TEST(DesktopExecLine, QuotesOnlyWhatTheDesktopEntryRulesRequire) {
    // Two layers of escaping meet here. A double quote inside the path becomes \" for the quoting,
    // and that backslash is then doubled for the string value, giving \\" in the file. A line
    // break or tab needs only the second layer and is written as \n or \t. A percent sign is
    // doubled with or without quotes, because a single one would start a field code like the
    // closing %f.
    struct Case {
        std::string path, exec;
    } cases[] = {
        {"/usr/bin/pagevault", "/usr/bin/pagevault %f"},
        {"/opt/Page Vault/pagevault", "\"/opt/Page Vault/pagevault\" %f"},
        {"/opt/it's/pv", "\"/opt/it's/pv\" %f"},
        {"/opt/a\"b/pv", "\"/opt/a\\\\\"b/pv\" %f"},
        {"/opt/$HOME/pv", "\"/opt/\\\\$HOME/pv\" %f"},
        {"/opt/`x`/pv", "\"/opt/\\\\`x\\\\`/pv\" %f"},
        // A backslash is escaped once for quoting and once more for the string value.
        {"/opt/a\\b/pv", "\"/opt/a\\\\\\\\b/pv\" %f"},
        {"/opt/a;b|c&d/pv", "\"/opt/a;b|c&d/pv\" %f"},
        {"/opt/100%/pv", "/opt/100%%/pv %f"},
        {"/opt/50% off/pv", "\"/opt/50%% off/pv\" %f"},
        {"/opt/line\nbreak/pv", "\"/opt/line\\nbreak/pv\" %f"},
        {"/opt/tab\there/pv", "\"/opt/tab\\there/pv\" %f"},
        {"/opt/ünï/pv", "/opt/ünï/pv %f"},
    };
    for (const auto& c : cases) EXPECT_EQ(desktopExecLine(c.path), c.exec) << c.path;
}

TEST_F(FileAssociation, OnWritesTypeEntryAndDefaultAndOffEmptiesThem) {
    ASSERT_TRUE(setFileAssociation(1, "/opt/Page Vault/pagevault").ok());
    EXPECT_NE(package().find("<mime-type type=\"application/x-pagevault\">"), std::string::npos);
    EXPECT_NE(package().find("<glob pattern=\"*.wp\"/>"), std::string::npos);
    auto keys = desktopKeys(entry());
    // Position 0 matters: the group header has to be the very first line of the entry.
    EXPECT_EQ(entry().rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Name"], "Pagevault");
    EXPECT_EQ(keys["Exec"], "\"/opt/Page Vault/pagevault\" %f");
    EXPECT_EQ(keys["MimeType"], "application/x-pagevault;");
    EXPECT_EQ(keys["Terminal"], "false");
    EXPECT_EQ(mimeApps(), "[Default Applications]\napplication/x-pagevault=pagevault.desktop\n");

    // Values other than 1, even 2 and -1, mean off. Each round ends by turning the association on
    // again, so the next value also has something to remove.
    for (int off : {0, 2, -1}) {
        ASSERT_TRUE(setFileAssociation(off, "/opt/Page Vault/pagevault").ok()) << off;
        EXPECT_EQ(package().find("x-pagevault"), std::string::npos) << off;
        EXPECT_EQ(package().find("glob"), std::string::npos) << off;
        // The package stays as a mime-info document without types, rather than being deleted.
        EXPECT_NE(package().find("<mime-info"), std::string::npos) << off;
        keys = desktopKeys(entry());
        // The entry stays too, with its command intact; without MimeType it no longer claims the
        // type.
        EXPECT_EQ(keys.count("MimeType"), 0u) << off;
        EXPECT_EQ(keys["Exec"], "\"/opt/Page Vault/pagevault\" %f") << off;
        EXPECT_EQ(mimeApps(), "[Default Applications]\n") << off;
        ASSERT_TRUE(setFileAssociation(1, "/opt/Page Vault/pagevault").ok()) << off;
    }
}

TEST_F(FileAssociation, EntryNamesTheIconInstalledInTheUsersTheme) {
    const std::vector<IconImage> icons = {{16, "png of 16"}, {128, "png of 128"}};
    // The icon does not depend on the association: the entry names it in mode 0 as well.
    for (int mode : {1, 0}) {
        ASSERT_TRUE(setFileAssociation(mode, "/usr/bin/pagevault", icons).ok()) << mode;
        EXPECT_EQ(desktopKeys(entry())["Icon"], "pagevault") << mode;
        // The size given with the image chooses the folder, so 16 goes to 16x16, and the bytes are
        // stored unchanged; they need not be a real PNG here.
        EXPECT_EQ(pvtest::readFile(dir_ / "data/icons/hicolor/16x16/apps/pagevault.png"),
                  "png of 16")
            << mode;
        EXPECT_EQ(pvtest::readFile(dir_ / "data/icons/hicolor/128x128/apps/pagevault.png"),
                  "png of 128")
            << mode;
    }
    // Only sizes that were passed in get a folder.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "data/icons/hicolor/32x32"));
}

// Turning off without ever having turned on must succeed with none of the files present.
TEST_F(FileAssociation, OffCreatesTheFilesWhenMissing) {
    ASSERT_TRUE(setFileAssociation(0, "/usr/bin/pagevault").ok());
    EXPECT_EQ(package().find("glob"), std::string::npos);
    EXPECT_EQ(desktopKeys(entry()).count("MimeType"), 0u);
    EXPECT_EQ(mimeApps().find("x-pagevault"), std::string::npos);
}

TEST_F(FileAssociation, KeepsEveryOtherLineOfMimeAppsList) {
    // The type stands in two groups. The line under "[Added Associations]" is not the default and
    // must survive both calls. The one under "[Default Applications]" differs in case and has
    // blanks around the equals sign, yet must be recognised and replaced where it stands, not
    // joined by a second line.
    const std::string before =
        "# my defaults\n"
        "[Added Associations]\n"
        "application/x-pagevault=other.desktop;\n"
        "\n"
        "[Default Applications]\n"
        "text/html=firefox.desktop\n"
        "Application/X-Pagevault = old-viewer.desktop\n"
        "image/png=viewer.desktop\n"
        "\n"
        "[Removed Associations]\n"
        "text/plain=gedit.desktop;\n";
    pvtest::writeFile(dir_ / "config/mimeapps.list", before);

    ASSERT_TRUE(setFileAssociation(1, "/usr/bin/pagevault").ok());
    EXPECT_EQ(mimeApps(),
              "# my defaults\n"
              "[Added Associations]\n"
              "application/x-pagevault=other.desktop;\n"
              "\n"
              "[Default Applications]\n"
              "text/html=firefox.desktop\n"
              "application/x-pagevault=pagevault.desktop\n"
              "image/png=viewer.desktop\n"
              "\n"
              "[Removed Associations]\n"
              "text/plain=gedit.desktop;\n");

    // Turning off removes the default line altogether; the earlier old-viewer.desktop is not
    // brought back.
    ASSERT_TRUE(setFileAssociation(0, "/usr/bin/pagevault").ok());
    EXPECT_EQ(mimeApps(),
              "# my defaults\n"
              "[Added Associations]\n"
              "application/x-pagevault=other.desktop;\n"
              "\n"
              "[Default Applications]\n"
              "text/html=firefox.desktop\n"
              "image/png=viewer.desktop\n"
              "\n"
              "[Removed Associations]\n"
              "text/plain=gedit.desktop;\n");
}

TEST_F(FileAssociation, AddsTheDefaultGroupWhenTheListHasNone) {
    // The last line has no line end, so one must be added before the blank line and the new group,
    // or the header would be glued to the existing entry.
    pvtest::writeFile(dir_ / "config/mimeapps.list", "[Added Associations]\ntext/html=a.desktop;");
    ASSERT_TRUE(setFileAssociation(1, "/usr/bin/pagevault").ok());
    EXPECT_EQ(mimeApps(),
              "[Added Associations]\ntext/html=a.desktop;\n\n"
              "[Default Applications]\napplication/x-pagevault=pagevault.desktop\n");
}

TEST_F(FileAssociation, AMovedProgramRewritesTheCommand) {
    ASSERT_TRUE(setFileAssociation(1, "/old/place/pagevault").ok());
    // The second call replaces the command and adds quotes for the blank in the new path. The
    // default line names the entry, not the program, so it stays the same and must not appear
    // twice.
    ASSERT_TRUE(setFileAssociation(1, "/new place/pagevault").ok());
    EXPECT_EQ(desktopKeys(entry())["Exec"], "\"/new place/pagevault\" %f");
    EXPECT_EQ(entry().find("/old/place"), std::string::npos);
    EXPECT_EQ(mimeApps(), "[Default Applications]\napplication/x-pagevault=pagevault.desktop\n");
}

TEST_F(FileAssociation, DefaultsToTheRunningExecutableAndTheHomeFolders) {
    // Without the two variables the files belong under the home folder, in .local/share and
    // .config. HOME is redirected as well, so that the real one is not written to.
    env_.set("XDG_DATA_HOME", std::nullopt);
    env_.set("XDG_CONFIG_HOME", std::nullopt);
    env_.set("HOME", dir_ / "home");
    ASSERT_TRUE(setFileAssociation(1).ok());
    // On Linux this link names the running binary, here the test program, which is what the call
    // without a path has to register.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const auto keys =
        desktopKeys(pvtest::readFile(dir_ / "home/.local/share/applications/pagevault.desktop"));
    EXPECT_EQ(keys.at("Exec"), desktopExecLine(self));
    EXPECT_TRUE(fs::exists(dir_ / "home/.local/share/mime/packages/pagevault.xml"));
    EXPECT_NE(pvtest::readFile(dir_ / "home/.config/mimeapps.list").find("=pagevault.desktop"),
              std::string::npos);
}

TEST_F(FileAssociation, ARefusedWriteNamesTheFileAndStops) {
    // A file where the applications folder belongs: refused even for root.
    pvtest::writeFile(dir_ / "data/applications", "in the way");
    const Status status = setFileAssociation(1, "/usr/bin/pagevault");
    EXPECT_EQ(status.code(), Code::ioError);
    EXPECT_EQ(status.message(),
              "Failed to set data for '" + (dir_ / "data/applications/pagevault.desktop") + "'");
    // The default is written after the desktop entry, so a failed entry leaves no default that
    // points to it.
    EXPECT_FALSE(fs::exists(dir_ / "config/mimeapps.list"));
}

// The desktop's own tools read what was written: the compiled MIME database
// matches *.wp only while the association is on, and the entry validates.
TEST_F(FileAssociation, DesktopToolsAcceptTheFiles) {
    // A missing tool fails the test instead of skipping it, and the message says how to install
    // it.
    ASSERT_TRUE(toolInstalled("update-mime-database"))
        << "update-mime-database is missing: run scripts/install-deps";
    ASSERT_TRUE(toolInstalled("desktop-file-validate"))
        << "desktop-file-validate is missing: run scripts/install-deps";
    // The blank, the quotes and the dollar sign put the escaping in front of the validator, which
    // would reject a badly quoted command.
    ASSERT_TRUE(setFileAssociation(1, "/opt/Page \"Vault\"/$pv").ok());
    // globs2 is generated by update-mime-database. The test does not run that tool itself, so
    // finding the pattern here shows that setFileAssociation did.
    EXPECT_NE(pvtest::readFile(dir_ / "data/mime/globs2").find("application/x-pagevault:*.wp"),
              std::string::npos);
    int code = -1;
    ASSERT_TRUE(runProgram({"desktop-file-validate", dir_ / "data/applications/pagevault.desktop"},
                           true, &code)
                    .ok());
    EXPECT_EQ(code, 0);

    ASSERT_TRUE(setFileAssociation(0, "/opt/Page \"Vault\"/$pv").ok());
    // Turning off has to rebuild the database as well; emptying the package alone would leave the
    // old pattern active.
    EXPECT_EQ(pvtest::readFile(dir_ / "data/mime/globs2").find("x-pagevault"), std::string::npos);
    ASSERT_TRUE(runProgram({"desktop-file-validate", dir_ / "data/applications/pagevault.desktop"},
                           true, &code)
                    .ok());
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace pv::platform
