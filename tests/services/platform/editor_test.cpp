/*
 * Checks how the HTML editor's command line is looked up and stored. getHtmlEditor takes a
 * non-empty PAGEVAULT_HTML_EDITOR first, then the first line of pagevault/html-editor in the
 * config folder, and otherwise gives an empty string. setHtmlEditor writes that same file, so the
 * tests read it back both directly and through getHtmlEditor. The variables must be set before the
 * call under test, because they decide which file is used.
 */
#include "services/platform/editor.h"

#include "scoped_env.h"
#include "test_util.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace pv::platform {
namespace {

using OptText = std::optional<std::string>;

TEST(HtmlEditor, EnvironmentBeforeConfigFileBeforeNothing) {
    struct Case {
        const char* name;
        // nullopt means the variable is not set, while "" means it is set but empty; both must
        // lead on to the file.
        OptText env;
        OptText file;  // content of the config file, nullopt for none
        std::string expected;
    } cases[] = {
        {"environment wins", "env-editor --new", "file-editor\n", "env-editor --new"},
        {"empty environment falls through", "", "file-editor\n", "file-editor"},
        {"file only", std::nullopt, "\"/opt/My Editor/edit\" -x\n", "\"/opt/My Editor/edit\" -x"},
        {"first line only, CRLF", std::nullopt, "first\r\nsecond\r\n", "first"},
        {"file without line end", std::nullopt, "bare", "bare"},
        {"nothing registered", std::nullopt, std::nullopt, ""},
        {"empty file", std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps the config file of one case from answering for the
        // next.
        pvtest::ScratchDir dir;
        pvtest::ScopedEnv env;
        env.set("PAGEVAULT_HTML_EDITOR", c.env);
        env.set("XDG_CONFIG_HOME", dir / "config");
        if (c.file) pvtest::writeFile(dir / "config/pagevault/html-editor", *c.file);
        EXPECT_EQ(getHtmlEditor(), c.expected) << c.name;
    }
}

TEST(HtmlEditor, ConfigFolderDefaultsToHomeDotConfig) {
    pvtest::ScratchDir dir;
    pvtest::ScopedEnv env;
    env.set("PAGEVAULT_HTML_EDITOR", std::nullopt);
    env.set("XDG_CONFIG_HOME", std::nullopt);
    env.set("HOME", dir.path());
    pvtest::writeFile(dir / ".config/pagevault/html-editor", "home-editor\n");
    EXPECT_EQ(htmlEditorFile(), dir / ".config/pagevault/html-editor");
    EXPECT_EQ(getHtmlEditor(), "home-editor");
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    env.set("XDG_CONFIG_HOME", "relative/config");
    // The file under HOME still answers, so a relative value counts the same as an unset one.
    EXPECT_EQ(getHtmlEditor(), "home-editor");
}

TEST(HtmlEditor, SetWritesAPrivateFileThatGetReadsBack) {
    pvtest::ScratchDir dir;
    pvtest::ScopedEnv env;
    env.set("PAGEVAULT_HTML_EDITOR", std::nullopt);
    env.set("XDG_CONFIG_HOME", dir / "config");
    const std::string file = dir / "config/pagevault/html-editor";

    // The quotes belong to the stored text. Writing adds one line end and reading drops it, so the
    // command line comes back exactly as given.
    ASSERT_TRUE(setHtmlEditor("\"/opt/My Editor/edit\" --wait").ok());
    EXPECT_EQ(pvtest::readFile(file), "\"/opt/My Editor/edit\" --wait\n");
    EXPECT_EQ(getHtmlEditor(), "\"/opt/My Editor/edit\" --wait");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(setHtmlEditor("second").ok());
    EXPECT_EQ(getHtmlEditor(), "second");
    // An empty command is a valid value that clears the setting. The file itself stays, as the
    // folder listing at the end of this test shows.
    ASSERT_TRUE(setHtmlEditor("").ok());
    EXPECT_EQ(getHtmlEditor(), "");

    // Reading stops at the first line end, so a command with a line break could not be read back
    // whole. It is refused and the stored value, empty by now, stays as it was.
    const Status refused = setHtmlEditor("editor\nrm -rf ~");
    EXPECT_EQ(refused.code(), Code::refused);
    EXPECT_EQ(getHtmlEditor(), "");
    // Only the one file: no temporary file is left beside it.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir / "config/pagevault")) {
        names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"html-editor"});
}

TEST(HtmlEditor, SetReportsAnUnwritableFolder) {
    pvtest::ScratchDir dir;
    pvtest::ScopedEnv env;
    // A file where the folder should be: refused even for root.
    pvtest::writeFile(dir / "config/pagevault", "in the way");
    env.set("XDG_CONFIG_HOME", dir / "config");
    const Status status = setHtmlEditor("editor");
    EXPECT_EQ(status.code(), Code::ioError);
    // The message has to name the folder that could not be made, not just report a failure.
    EXPECT_NE(status.message().find(dir / "config/pagevault"), std::string::npos)
        << status.message();
}

}  // namespace
}  // namespace pv::platform
