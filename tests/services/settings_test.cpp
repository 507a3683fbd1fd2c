/*
 * Checks how options and recent lists move between an ini file and the global variables, and how
 * the place of that file is chosen. The Settings fixture points the globals at a scratch folder, a
 * fixed date, a recording window and a recording association hook, then resets them so that no
 * test sees another's state. Its tests write a file, call readOption or set the globals, then look
 * at memory, at the recorded calls or at the exact file after writeOption. The SettingsLocation
 * tests hand locateSettings a made-up environment, so the program folder, the variables and the
 * write permission are chosen by each case.
 */
#include "services/settings.h"

#include "services/settings_location.h"
#include "services/texts.h"
#include "test_util.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace pv {
namespace {

namespace fs = std::filesystem;
using List = std::vector<std::string>;

// Takes the place of the window and records what it is told. Tests can thus check that a call was
// made, how often and with which values.
class RecordingTarget : public OptionTarget {
public:
    void applyViewOptions(const Options& options) override {
        ++applied;
        lastListView = options.viewListView;
    }
    void expandTree() override { ++expanded; }
    void addHistoryMenu(const std::vector<std::string>& files) override {
        // Keeps one entry for each call, so a call with an empty list still differs from no call
        // at all.
        history.push_back(files);
    }

    int applied = 0;
    int expanded = 0;
    std::string lastListView;
    std::vector<List> history;
};

// The settings code works on globals, so both SetUp and TearDown clear them. Nothing is written to
// the path until a test does so, which means that each test starts with no settings file.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        gOptions = Options{};
        gRecentFiles.clear();
        gRecentItems.clear();
        setSettingsPath(path);
        // Fixes today's date, which the default for option_skin_begin takes over. Without it the
        // expected default file would change from day to day.
        setTodayOverride("2024-03-10");
        setOptionTarget(&target);
        // Records each mode asked for and reports success. The hook holds a pointer to this
        // fixture, so it must be removed before the fixture goes away.
        setAssociationHook([this](int mode) {
            associations.push_back(mode);
            return Status();
        });
    }
    void TearDown() override {
        // The target and the hook both refer to members of this object, and the globals would
        // otherwise keep pointing at them after the test ends.
        setOptionTarget(nullptr);
        setAssociationHook(nullptr);
        setTodayOverride("");
        setSettingsPath("");
        gOptions = Options{};
        gRecentFiles.clear();
        gRecentItems.clear();
    }

    pvtest::ScratchDir dir;
    // Built from dir, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    std::string path = dir / "Pagevault.ini";
    RecordingTarget target;
    std::vector<int> associations;
};

// The whole file as the first write makes it, compared byte for byte, so order counts as well:
// fifteen option keys, then five file keys and five near keys. Empty list places are written as
// keys without a value.
const std::string kDefaultFile =
    "[option]\n"
    "option_view_button=1\n"
    "option_view_status=1\n"
    "option_view_buttonhint=1\n"
    "option_view_treeexpand=2\n"
    "option_view_memo=0\n"
    "option_view_listview=1\n"
    "option_safe_emptypassword=0\n"
    "option_safe_regeditfile=1\n"
    "option_safe_history=1\n"
    "option_safe_hidelock=1\n"
    "option_skin_autoskin=1\n"
    "option_skin_date=5\n"
    "option_skin_begin=2024-03-10\n"
    "option_skin_count=2\n"
    "option_skin_default=0\n"
    "file_1=\n"
    "file_2=\n"
    "file_3=\n"
    "file_4=\n"
    "file_5=\n"
    "near_1=\n"
    "near_2=\n"
    "near_3=\n"
    "near_4=\n"
    "near_5=\n";

TEST_F(Settings, NoFileGivesTheDefaultsAndTheFirstWriteCreatesIt) {
    // An entry left in memory must not survive a read, even when there is no file to read.
    gRecentFiles = {"stale"};
    readOption();
    EXPECT_EQ(gOptions.skinBegin, "2024-03-10");
    EXPECT_TRUE(gRecentFiles.empty());
    EXPECT_TRUE(gRecentItems.empty());
    EXPECT_EQ(target.applied, 1);
    // The default of option_safe_regeditfile is 1, and reading hands that number to the hook
    // exactly once.
    EXPECT_EQ(associations, std::vector<int>{1});

    ASSERT_TRUE(writeOption().ok());
    EXPECT_EQ(pvtest::readFile(path), kDefaultFile);
}

TEST_F(Settings, ReadsEveryKeyWithoutRegardToCaseAndKeepsEmptyValues) {
    // The same key stands first in another section and must be ignored there. Both the section
    // name and the key are written in a different case from the one the code asks for.
    pvtest::writeFile(path,
                      "[interface]\n"
                      "option_view_button=from another section\n"
                      "[OPTION]\n"
                      "Option_View_Button=0\n"
                      "option_view_status=\n"
                      "option_view_memo=kept as it is\n"
                      "option_view_listview=4\n"
                      "option_skin_begin=2020-01-31\n"
                      "option_skin_default=23\n");
    readOption();
    EXPECT_EQ(gOptions.viewButton, "0");
    EXPECT_EQ(gOptions.viewStatus, "");  // present but empty: not the default
    // This key is missing from the file and so takes its default, unlike the one above, which is
    // present with an empty value.
    EXPECT_EQ(gOptions.viewButtonHint, "1");
    EXPECT_EQ(gOptions.viewMemo, "kept as it is");
    EXPECT_EQ(target.lastListView, "4");  // the window leaves its list as it is
    EXPECT_EQ(gOptions.skinBegin, "2020-01-31");
    EXPECT_EQ(gOptions.skinDefault, "23");
    EXPECT_FALSE(optionOn("option_view_button"));
    EXPECT_TRUE(optionOn("option_view_buttonhint"));
}

// Gaps close up when read; the write then fills the first keys and empties the
// rest up to the count, and leaves keys beyond the count and other lines alone.
TEST_F(Settings, RecentListsCloseUpAndAreWrittenBackOverTheCountedKeys) {
    // The lists have gaps of different kinds: file_2 holds only blanks, file_4 and file_5 are
    // missing, and the only near entry is in second place. file_6 lies beyond the default count of
    // five.
    const std::string before =
        "; my settings\n"
        "[option]\n"
        "file_1=p\n"
        "file_2=   \n"
        "file_3=q\n"
        "file_6=r\n"
        "near_2=/c.wp/A/page.htm\n"
        "\n"
        "[interface]\n"
        "button_ok=OK\n";
    pvtest::writeFile(path, before);
    readOption();
    EXPECT_EQ(gRecentFiles, (List{"p", "q"}));
    EXPECT_EQ(gRecentItems, List{"/c.wp/A/page.htm"});

    // Reading must replace the lists. If it appended, p and q would each appear twice here.
    readOption();  // a second read, as after a skin rotation
    EXPECT_EQ(gRecentFiles, (List{"p", "q"}));
    EXPECT_EQ(gRecentItems, List{"/c.wp/A/page.htm"});

    ASSERT_TRUE(writeOption().ok());
    // The fifteen option keys, new to this file, go after its last line of the section.
    std::string optionKeys = kDefaultFile.substr(9, kDefaultFile.find("file_1=") - 9);
    // Keys already in the file keep their line and only change value: q moves up into file_2,
    // file_3 is emptied, and near_2 is emptied because its item now belongs in near_1. Missing
    // keys are added at the end of the section, before the blank line that parts it from the next
    // one.
    EXPECT_EQ(pvtest::readFile(path),
              "; my settings\n[option]\nfile_1=p\nfile_2=q\nfile_3=\nfile_6=r\nnear_2=\n" +
                  optionKeys +
                  "file_4=\nfile_5=\nnear_1=/c.wp/A/page.htm\nnear_3=\nnear_4=\nnear_5=\n"
                  "\n[interface]\nbutton_ok=OK\n");
}

TEST_F(Settings, RecentCountsDecideHowManyKeysAreReadAndCleared) {
    // file_count limits the read to two keys, so file_3 stays out. near_count is not a number and
    // counts as five, so near_5 is read and near_6 is not.
    pvtest::writeFile(path,
                      "[option]\nfile_count=2\nnear_count=junk\n"
                      "file_1=a\nfile_2=b\nfile_3=c\n"
                      "near_5=e\nnear_6=f\n");
    readOption();
    EXPECT_EQ(gRecentFiles, (List{"a", "b"}));
    EXPECT_EQ(gRecentItems, List{"e"});  // a non-numeric count reads five keys

    // One entry with a count of two: the write fills file_1, empties file_2 and must not touch
    // file_3.
    gRecentFiles = {"x"};
    ASSERT_TRUE(writeOption().ok());
    EXPECT_EQ(readIni(path, "option", "file_1"), "x");
    EXPECT_EQ(readIni(path, "option", "file_2"), "");
    EXPECT_EQ(readIni(path, "option", "file_3"), "c");
    EXPECT_EQ(readIni(path, "option", "file_count"), "2");  // counts are never written
}

TEST_F(Settings, LongRecentItemReadsBackCutTo2047) {
    pvtest::writeFile(path, "[option]\nnear_1=" + std::string(3000, 'n') + "\n");
    readOption();
    // Stops the test here if the list is empty, since the next line reads its first element.
    ASSERT_EQ(gRecentItems.size(), 1u);
    EXPECT_EQ(gRecentItems[0], std::string(2047, 'n'));
}

// Blanks around a number and a leading sign are accepted. Anything else that is not wholly a
// number, such as "3x" or "1.5", gives the default of that key, not the part that could be read.
// 99999999999 does not fit in a 32-bit int and also gives the default. A key that does not exist
// gives 0.
TEST_F(Settings, NumbersThatAreNotNumbersCountAsTheDefault) {
    struct Case {
        std::string key, value;
        int expected;
    } cases[] = {
        {"option_view_treeexpand", "abc", 2},
        {"option_view_treeexpand", "", 2},
        {"option_view_treeexpand", " 7 ", 7},
        {"option_view_treeexpand", "3x", 2},
        {"option_view_treeexpand", "+4", 4},
        {"option_safe_regeditfile", "0", 0},
        {"option_safe_regeditfile", "-1", -1},
        {"option_safe_regeditfile", "yes", 1},
        {"option_skin_date", "", 5},
        {"option_skin_date", "10", 10},
        {"option_skin_count", "99999999999", 2},
        {"option_skin_default", "1.5", 0},
        {"file_count", "x", 5},
        {"near_count", "3", 3},
        {"option_view_button", "1", 1},
        {"no_such_key", "", 0},
    };
    for (const auto& c : cases) {
        // Starts again from the defaults so that a value set by an earlier case cannot affect this
        // one.
        gOptions = Options{};
        // findOption can return null, so the value is stored only where the key has a place for
        // it.
        if (std::string* text = findOption(c.key)) *text = c.value;
        EXPECT_EQ(optionNumber(c.key), c.expected) << c.key << "=" << c.value;
    }

    // The same rule seen from the file: an unreadable value reaches the hook as the default 1.
    pvtest::writeFile(path, "[option]\noption_safe_regeditfile=junk\n");
    readOption();
    EXPECT_EQ(associations, std::vector<int>{1});
}

TEST_F(Settings, AssociationFailureIsPassedUpAfterTheValuesAreRead) {
    pvtest::writeFile(path, "[option]\noption_safe_regeditfile=0\nfile_1=p\n");
    // Replaces the fixture's hook with one that fails, so nothing is recorded in associations
    // during this test.
    setAssociationHook([](int) { return Status::error(Code::ioError, "Failed to set data"); });
    // The error comes back only after the rest is done: the options and lists are loaded and the
    // window has been updated, so a failed association does not cost the user any settings.
    Status st = readOption();
    EXPECT_EQ(st.message(), "Failed to set data");
    EXPECT_EQ(gOptions.safeRegeditFile, "0");
    EXPECT_EQ(gRecentFiles, List{"p"});
    EXPECT_EQ(target.applied, 1);  // the window was served first
}

TEST_F(Settings, RefusedWriteNamesTheFileAndKeepsMemory) {
    // The parent folder does not exist. The write must report this and must not create the folder.
    std::string bad = dir / "no-such-folder/Pagevault.ini";
    setSettingsPath(bad);
    gOptions.viewButton = "0";
    gRecentFiles = {"p"};
    Status st = writeOption();
    EXPECT_FALSE(st.ok());
    EXPECT_EQ(st.message(), "Unable to write to " + bad);
    // A failed write leaves the values in memory as they were, so they can be written later to
    // another place.
    EXPECT_EQ(gOptions.viewButton, "0");
    EXPECT_EQ(gRecentFiles, List{"p"});
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
}

TEST_F(Settings, ReadOnlySettingsFileIsNotRewritten) {
    const std::string file = dir / "Pagevault.ini";
    pvtest::writeFile(file, "[option]\noption_view_button=1\n");
    // Takes away write permission from the file but not from its folder. Replacing the file by a
    // rename would need only the folder's permission, so the file's own mode has to be respected
    // for this test to pass.
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    setSettingsPath(file);
    gOptions.viewButton = "0";
    Status st = writeOption();
    EXPECT_FALSE(st.ok());
    EXPECT_EQ(st.message(), "Unable to write to " + file);
    EXPECT_EQ(pvtest::readFile(file), "[option]\noption_view_button=1\n");
}

// Each case sets the history and rotation options and checks their two effects apart. The tree is
// expanded in every case. Only the exact value "1" switches a step on.
TEST_F(Settings, StartupStepsFollowTheOptions) {
    struct Case {
        const char* name;
        std::string history, autoskin;
        bool menu, rotated;
    } cases[] = {
        {"all on", "1", "1", true, true},
        {"history off", "0", "1", false, true},
        {"rotation off", "1", "0", true, false},
        {"anything but 1 is off", "yes", "true", false, false},
    };
    for (const auto& c : cases) {
        // Rotation is recognised by the settings file it writes, so a file from the previous case
        // must be gone first.
        fs::remove(path);
        // Assigning clears the records but keeps the object in place, so the registered pointer
        // stays valid.
        target = RecordingTarget{};
        gOptions = Options{};
        gOptions.safeHistory = c.history;
        gOptions.skinAutoSkin = c.autoskin;
        // Nine days before the fixed date of the fixture.
        gOptions.skinBegin = "2024-03-01";  // a period that has run out
        gRecentFiles = {"p", "q"};
        ASSERT_TRUE(applyStartupOptions().ok()) << c.name;
        EXPECT_EQ(target.expanded, 1) << c.name;
        // Holds either one call with both files or no call, so a repeated call fails as well.
        std::vector<List> menus;
        if (c.menu) menus.push_back({"p", "q"});
        EXPECT_EQ(target.history, menus) << c.name;
        EXPECT_EQ(fs::exists(path), c.rotated) << c.name;
    }

    // Without a window the steps leave the detached one alone, and the file
    // association still follows its option.
    const RecordingTarget detached = target;
    setOptionTarget(nullptr);
    gOptions.skinAutoSkin = "0";
    gOptions.safeRegeditFile = "0";
    associations.clear();
    EXPECT_TRUE(applyStartupOptions().ok());
    EXPECT_TRUE(applyOption().ok());
    EXPECT_EQ(target.applied, detached.applied);
    EXPECT_EQ(target.expanded, detached.expanded);
    EXPECT_EQ(target.history, detached.history);
    // The two calls together reach the hook just once, with the 0 set above.
    EXPECT_EQ(associations, std::vector<int>{0});
}

// Settings location -------------------------------------------------------

struct FakeSystem {
    std::map<std::string, std::string> vars;
    bool exeDirWritable = true;

    SettingsEnvironment environment(const std::string& exeDir) const {
        SettingsEnvironment env;
        env.exeDir = exeDir;
        // Copies the variables into the function. The environment therefore stays valid on its
        // own, but later changes to this object show only in a newly made environment.
        env.getEnv = [vars = vars](const std::string& name) {
            auto it = vars.find(name);
            // An unset variable and an empty one look the same to the code under test.
            return it == vars.end() ? std::string() : it->second;
        };
        // Only the program folder follows the flag, and every other folder counts as writable. The
        // names are compared exactly.
        env.isWritableDir = [writable = exeDirWritable, exeDir](const std::string& d) {
            return d == exeDir ? writable : true;
        };
        return env;
    }
};

// The first of LC_ALL, LC_MESSAGES and LANG that is not empty decides, and later ones are not
// consulted: "C" in LC_ALL gives English even with a Chinese LANG. A value starting with
// lower-case "zh" gives Chinese whatever the region, and the rest, including "ZH_cn", gives
// English.
TEST(SettingsLocation, LanguageFollowsTheLocaleThatRulesMessages) {
    struct Case {
        std::string lcAll, lcMessages, lang, expected;
    } cases[] = {
        {"", "", "zh_CN.UTF-8", "zh"},
        {"en_US.UTF-8", "", "zh_CN.UTF-8", "en"},
        {"", "zh_TW", "en_US", "zh"},
        {"", "de_DE", "zh_CN", "en"},
        {"zh_HK.UTF-8", "", "", "zh"},
        {"C", "", "zh_CN", "en"},
        {"", "", "", "en"},
        {"", "", "ZH_cn", "en"},
    };
    for (const auto& c : cases) {
        FakeSystem sys;
        sys.vars = {{"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}};
        EXPECT_EQ(settingsLanguage(sys.environment("/x")), c.expected)
            << c.lcAll << "|" << c.lcMessages << "|" << c.lang;
    }
}

TEST(SettingsLocation, PortableBesideTheProgramCreatedOnceFromTheDeliveredFile) {
    pvtest::ScratchDir dir;
    std::string exeDir = dir / "bin";
    pvtest::writeFile(exeDir + "/Pagevault.en.ini", "[interface]\nbutton_ok=OK\n");
    pvtest::writeFile(exeDir + "/Pagevault.zh.ini",
                      "[interface]\nbutton_ok=\xE7\xA1\xAE\xE5\xAE\x9A\n");
    FakeSystem sys;
    sys.vars = {{"LANG", "zh_CN.UTF-8"}, {"HOME", dir / "home"}};

    // The trailing slash must not show up as a double slash in the resulting path.
    SettingsLocation first = locateSettings(sys.environment(exeDir + "/"));
    ASSERT_TRUE(first.status.ok()) << first.status.message();
    EXPECT_EQ(first.path, exeDir + "/Pagevault.ini");
    EXPECT_TRUE(first.portable);
    EXPECT_TRUE(first.created);
    EXPECT_EQ(pvtest::readFile(first.path), pvtest::readFile(exeDir + "/Pagevault.zh.ini"));

    // Changes the file so that the second call would be caught if it copied the delivered one over
    // it again.
    pvtest::writeFile(first.path, "[option]\nfile_1=mine\n");
    SettingsLocation second = locateSettings(sys.environment(exeDir));
    EXPECT_TRUE(second.status.ok());
    EXPECT_EQ(second.path, first.path);
    EXPECT_FALSE(second.created);
    EXPECT_EQ(pvtest::readFile(second.path), "[option]\nfile_1=mine\n");
    // A portable setup leaves nothing in the home folder.
    EXPECT_FALSE(fs::exists(dir / "home"));
}

// The program folder is used only if it can be written to and the delivered files lie in it.
// Failing either condition moves the settings to the user's config folder. Each row also picks a
// language, to show that the right delivered file is copied.
TEST(SettingsLocation, ConfigFolderWhenTheProgramFolderIsNotPortable) {
    struct Case {
        const char* name;
        bool writable;
        bool deliveredBeside;  // else only in ../share/pagevault
        std::string xdg;       // "" unset; "rel" a relative value, to be ignored
        std::string lang;
        std::string expectedFolder;  // under the scratch folder
        std::string expectedLanguage;
    } cases[] = {
        {"folder not writable", false, true, "/cfg", "zh_CN.UTF-8", "cfg/pagevault", "zh"},
        {"writable but no own files beside", true, false, "/cfg", "en_GB", "cfg/pagevault", "en"},
        {"no XDG_CONFIG_HOME", false, false, "", "zh_CN", "home/.config/pagevault", "zh"},
        {"relative XDG_CONFIG_HOME", false, false, "rel", "", "home/.config/pagevault", "en"},
    };
    for (const auto& c : cases) {
        pvtest::ScratchDir dir;
        std::string exeDir = dir / "prefix/bin";
        // Delivered files lie either beside the program or in share/pagevault next to bin, and the
        // code must find them in both places.
        std::string data = c.deliveredBeside ? exeDir : dir / "prefix/share/pagevault";
        pvtest::writeFile(data + "/Pagevault.en.ini", "english\n");
        pvtest::writeFile(data + "/Pagevault.zh.ini", "chinese\n");
        // When the delivered files are under share, nothing else has made the program folder yet.
        // The call does no harm if it is already there.
        fs::create_directories(exeDir);
        FakeSystem sys;
        sys.exeDirWritable = c.writable;
        sys.vars = {{"HOME", dir / "home"}, {"LANG", c.lang}};
        // The marker "rel" becomes the relative path "cfg", which must be passed over in favour of
        // .config in the home folder. The other values are made absolute under the scratch folder,
        // and an empty one leaves the variable unset.
        if (c.xdg == "rel")
            sys.vars["XDG_CONFIG_HOME"] = "cfg";
        else if (!c.xdg.empty())
            sys.vars["XDG_CONFIG_HOME"] = dir.path() + c.xdg;

        SettingsLocation where = locateSettings(sys.environment(exeDir));
        ASSERT_TRUE(where.status.ok()) << c.name << ": " << where.status.message();
        EXPECT_EQ(where.path, dir / (c.expectedFolder + "/Pagevault.ini")) << c.name;
        EXPECT_FALSE(where.portable) << c.name;
        EXPECT_TRUE(where.created) << c.name;
        EXPECT_EQ(pvtest::readFile(where.path),
                  c.expectedLanguage == "zh" ? "chinese\n" : "english\n")
            << c.name;
        // Even where the program folder could be written to, no settings file may appear in it.
        EXPECT_FALSE(fs::exists(exeDir + "/Pagevault.ini")) << c.name;

        // The second call must find the file made by the first and leave its contents alone.
        pvtest::writeFile(where.path, "changed\n");
        SettingsLocation again = locateSettings(sys.environment(exeDir));
        EXPECT_EQ(again.path, where.path) << c.name;
        EXPECT_FALSE(again.created) << c.name;
        EXPECT_EQ(pvtest::readFile(where.path), "changed\n") << c.name;
    }
}

TEST(SettingsLocation, MissingLanguageFallsBackToEnglishAndNothingDeliveredIsReported) {
    pvtest::ScratchDir dir;
    std::string exeDir = dir / "bin";
    pvtest::writeFile(exeDir + "/Pagevault.en.ini", "english\n");
    FakeSystem sys;
    sys.vars = {{"LANG", "zh_CN.UTF-8"}, {"HOME", dir / "home"}};
    // The locale asks for Chinese, but only the English file is delivered, so that one is copied
    // and named as the delivered file.
    SettingsLocation where = locateSettings(sys.environment(exeDir));
    ASSERT_TRUE(where.status.ok());
    EXPECT_EQ(pvtest::readFile(where.path), "english\n");

    EXPECT_EQ(where.delivered, exeDir + "/Pagevault.en.ini");

    // The settings file made by the first call still lies beside the program, but with the folder
    // no longer writable the config folder is chosen. No delivered file is left to copy there.
    sys.exeDirWritable = false;
    fs::remove(exeDir + "/Pagevault.en.ini");
    SettingsLocation none = locateSettings(sys.environment(exeDir));
    EXPECT_EQ(none.status.code(), Code::notFound);
    // The path is filled in even on failure, so a caller can say where the settings would have
    // been.
    EXPECT_EQ(none.path, dir / "home/.config/pagevault/Pagevault.ini");
    EXPECT_FALSE(none.created);
    EXPECT_FALSE(fs::exists(none.path));
}

TEST(SettingsLocation, TextsComeFromTheDeliveredFileWhileTheSettingsFileCannotBeRead) {
    pvtest::ScratchDir dir;
    std::string exeDir = dir / "bin";
    pvtest::writeFile(exeDir + "/Pagevault.zh.ini", "[interface]\nbutton_ok=\xE7\xA1\xAE\n");
    // The settings folder cannot be made: its place is taken by a file.
    pvtest::writeFile(dir / "home/.config", "");
    FakeSystem sys;
    sys.exeDirWritable = false;
    sys.vars = {{"LANG", "zh_CN.UTF-8"}, {"HOME", dir / "home"}};
    SettingsLocation where = locateSettings(sys.environment(exeDir));
    ASSERT_FALSE(where.status.ok());
    // The delivered file is reported although the copy failed, and this is what lets the captions
    // be read from it below.
    EXPECT_EQ(where.delivered, exeDir + "/Pagevault.zh.ini");

    setSettingsPath(where.path);
    EXPECT_EQ(getText("button_ok"), "");  // no fallback: every caption empty
    // The fallback is used only while the settings file cannot be read. It is not consulted for
    // single missing keys, as the empty button_cancel further down shows.
    setTextsFallback(where.delivered);
    EXPECT_EQ(getText("button_ok"), "\xE7\xA1\xAE");
    // A readable settings file speaks for itself, even without the key.
    const std::string readable = dir / "Pagevault.ini";
    pvtest::writeFile(readable, "[interface]\nbutton_ok=Fine\n");
    setSettingsPath(readable);
    EXPECT_EQ(getText("button_ok"), "Fine");
    EXPECT_EQ(getText("button_cancel"), "");
    // This test has no fixture to clean up after it, so it resets both globals itself.
    setTextsFallback("");
    setSettingsPath("");
}

}  // namespace
}  // namespace pv
