// The settings files delivered with the program: one per language, each holding the
// option defaults, a text for every interface key and the quick-help pages.

#include "services/text_keys.h"
#include "store/text.h"
#include "test_util.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pv {
namespace {

// Folds ASCII case for the section and key lookups and comparisons here. The cast to unsigned char
// matters: a UTF-8 byte above 0x7F is negative where char is signed, and tolower is undefined for
// such a value.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Returns a view into the caller's text, so that text must outlive the result. Only spaces and
// tabs count as blank; a carriage return is taken off earlier, by parseIni.
std::string_view trimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = pv::utf8SequenceLength(text.substr(i));
        // A length of 0 marks a malformed sequence. Returning here also keeps the loop finite,
        // since adding 0 to i would read the same byte again. Empty text counts as valid.
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// A small reader of the profile format as the program reads it: "[section]" lines,
// "key=value" lines split at the first "=", blanks around keys and values dropped,
// one pair of double quotes around a value dropped, ";" lines and blank lines skipped.
struct Entry {
    std::string key;  // as written
    // What follows the first "=" once the line's outer blanks are gone, with quotes and leading
    // blanks kept. The line [key = "a b" ] gives a rawValue of [ "a b"] and a value of [a b].
    std::string rawValue;
    std::string value;
    // Counted from 1, as an editor shows it.
    int line = 0;
};

struct Section {
    std::string name;
    std::vector<Entry> entries;
    int line = 0;
};

struct IniFile {
    bool hasBom = false;
    std::vector<std::string> lines;
    std::vector<int> strayLines;  // neither section, pair, comment nor blank
    std::vector<Section> sections;

    // Ignores case and gives the first section of that name, or null. The pointer leads into the
    // sections vector, so it holds only while the IniFile lives unchanged.
    const Section* section(std::string_view name) const {
        for (const Section& s : sections) {
            if (lower(s.name) == lower(name)) return &s;
        }
        return nullptr;
    }
    // Tells a missing key from an empty one: nullopt when the section or key is absent, an empty
    // string when the key stands there with nothing after "=". Only the first section of the name
    // and the first match in it count.
    std::optional<std::string> value(std::string_view sectionName, std::string_view key) const {
        const Section* s = section(sectionName);
        if (s == nullptr) return std::nullopt;
        for (const Entry& e : s->entries) {
            if (lower(e.key) == lower(key)) return e.value;
        }
        return std::nullopt;
    }
};

// Goes through the file once, line by line. A line that fits no rule is recorded in strayLines
// instead of stopping the parse, so one run can report each of them.
IniFile parseIni(const std::string& bytes) {
    IniFile file;
    std::string_view rest(bytes);
    // The mark is noted but left in place. A first line "[option]" behind it then starts with 0xEF
    // instead of "[", is taken for a stray line, and the pairs below it have no section to go to.
    if (rest.starts_with("\xEF\xBB\xBF")) file.hasBom = true;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The last line may lack a newline. The check for npos is needed because npos + 1 wraps to
        // 0, which would hand back the same text and loop forever.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Stored before blank and comment lines are skipped, so the line numbers match the file
        // and the UTF-8 test sees comments too.
        file.lines.emplace_back(line);
        const int number = static_cast<int>(file.lines.size());

        const std::string_view text = trimBlanks(line);
        if (text.empty() || text.front() == ';') continue;
        // The first and last characters must differ here, so text has at least two characters and
        // size() - 2 cannot wrap below zero.
        if (text.front() == '[' && text.back() == ']') {
            file.sections.push_back({std::string(text.substr(1, text.size() - 2)), {}, number});
            continue;
        }
        const std::size_t eq = text.find('=');
        // A pair needs a non-empty key and a section to belong to. Without the last condition,
        // sections.back() further down would be called on an empty vector, which is undefined.
        if (eq == std::string_view::npos || eq == 0 || file.sections.empty()) {
            file.strayLines.push_back(number);
            continue;
        }
        Entry entry;
        entry.key = std::string(trimBlanks(text.substr(0, eq)));
        entry.rawValue = std::string(text.substr(eq + 1));
        std::string_view value = trimBlanks(text.substr(eq + 1));
        // The size check keeps a lone quote as it is: it is both first and last character, and
        // size() - 2 would wrap. Blanks inside the quotes survive, so ["Date: "] keeps its
        // trailing space, which ValuePrefixesKeepTheValueApart looks for.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        entry.value = std::string(value);
        entry.line = number;
        file.sections.back().entries.push_back(entry);
    }
    return file;
}

// The delivered languages, by the code in the file name.
const char* const kLanguages[] = {"en", "zh"};

std::string deliveredPath(const char* code) {
    return std::string(PAGEVAULT_DATA_DIR) + "/Pagevault." + code + ".ini";
}

// Reads and parses each language's file once per process and shares the result among the tests.
// The returned reference stays good when another language is added, because a std::map does not
// move its elements.
const IniFile& delivered(const char* code) {
    static std::map<std::string, IniFile> files;
    auto found = files.find(code);
    if (found == files.end()) {
        found = files.emplace(code, parseIni(pvtest::readFile(deliveredPath(code)))).first;
    }
    return found->second;
}

// Runs each TEST_P below once per language; the parameter is the language code from kLanguages.
class DeliveredTexts : public ::testing::TestWithParam<const char*> {
protected:
    const IniFile& file() const { return delivered(GetParam()); }
};

TEST_P(DeliveredTexts, FileIsUtf8WithoutBomAndEveryLineReadable) {
    // The loops below would pass without checking anything if no line had been read, so this comes
    // first.
    ASSERT_FALSE(file().lines.empty()) << deliveredPath(GetParam());
    EXPECT_FALSE(file().hasBom) << "a byte order mark hides the first section from the reader";
    for (std::size_t i = 0; i < file().lines.size(); ++i) {
        EXPECT_TRUE(validUtf8(file().lines[i])) << "line " << i + 1;
    }
    for (int line : file().strayLines) {
        ADD_FAILURE() << "line " << line
                      << " is no section and no key=value pair: " << file().lines[line - 1];
    }
}

TEST_P(DeliveredTexts, NoSectionOrKeyAppearsTwice) {
    std::map<std::string, int> sections;
    for (const Section& section : file().sections) {
        // emplace leaves an existing element alone and returns it, so on a repeat it->second is
        // still the line of the first occurrence and the message can name both.
        const auto [it, fresh] = sections.emplace(lower(section.name), section.line);
        EXPECT_TRUE(fresh) << "section [" << section.name << "] on lines " << it->second << " and "
                           << section.line;
        // A new map for each section: the same key may stand in two different sections.
        std::map<std::string, int> keys;
        for (const Entry& entry : section.entries) {
            const auto [at, first] = keys.emplace(lower(entry.key), entry.line);
            EXPECT_TRUE(first) << "key " << entry.key << " on lines " << at->second << " and "
                               << entry.line << ": only the first one is ever read";
        }
    }
}

TEST_P(DeliveredTexts, NoValueIsLongerThanTheReaderReturns) {
    for (const Section& section : file().sections) {
        for (const Entry& entry : section.entries) {
            // Counts bytes, not characters, and includes surrounding quotes. A Chinese character
            // usually takes three bytes in UTF-8, so about 682 of them fill the limit.
            EXPECT_LE(entry.rawValue.size(), 2047u) << section.name << "/" << entry.key;
        }
    }
}

TEST_P(DeliveredTexts, OptionSectionHoldsTheDefaultsAndLeavesTheSkinPeriodStartOpen) {
    const std::map<std::string, std::string> defaults = {
        {"option_view_button", "1"},
        {"option_view_status", "1"},
        {"option_view_buttonhint", "1"},
        {"option_view_treeexpand", "2"},
        {"option_view_memo", "0"},
        {"option_view_listview", "1"},
        {"option_safe_emptypassword", "0"},
        {"option_safe_regeditfile", "1"},
        {"option_safe_history", "1"},
        {"option_safe_hidelock", "1"},
        {"option_skin_autoskin", "1"},
        {"option_skin_date", "5"},
        {"option_skin_count", "2"},
        {"option_skin_default", "0"},
        {"file_count", "5"},
        {"near_count", "5"},
    };
    const Section* option = file().section("option");
    ASSERT_NE(option, nullptr);
    std::map<std::string, std::string> held;
    for (const Entry& entry : option->entries) held[lower(entry.key)] = entry.value;
    // Without this key its default is the day the settings are read.
    EXPECT_EQ(held.count("option_skin_begin"), 0u);
    // Comparing whole maps makes a missing, changed or additional option fail alike. A new option
    // in the delivered files therefore needs a row in defaults, with the same value in each
    // language.
    EXPECT_EQ(held, defaults);
}

TEST_P(DeliveredTexts, EveryInterfaceKeyHasAText) {
    for (const std::string& key : interfaceTextKeys()) {
        const std::optional<std::string> text = file().value("interface", key);
        // Must be an ASSERT, since the next line dereferences text. The first missing key ends the
        // test for that language, while empty texts are reported one after another.
        ASSERT_TRUE(text.has_value()) << key << " is missing";
        EXPECT_FALSE(text->empty()) << key << " is empty";
    }
}

TEST_P(DeliveredTexts, EveryStoreReasonHasAText) {
    // Relies on the Reason values running from 0 without gaps and on count standing last.
    for (int r = 0; r < static_cast<int>(Reason::count); ++r) {
        const auto reason = static_cast<Reason>(r);
        const char* key = reasonTextKey(reason);
        if (reason == Reason::none) {
            EXPECT_EQ(key, nullptr);
            continue;
        }
        // Stops before the lookup, where a null key would be turned into a string_view, which is
        // undefined.
        ASSERT_NE(key, nullptr) << reasonName(reason);
        const std::optional<std::string> text = file().value("interface", key);
        EXPECT_TRUE(text.has_value() && !text->empty()) << reasonName(reason) << ": " << key;
    }
}

// The reverse of EveryInterfaceKeyHasAText: a key dropped from interfaceTextKeys() must also leave
// the settings files.
TEST_P(DeliveredTexts, InterfaceHoldsNoTextTheProgramNeverLooksUp) {
    std::set<std::string> known;
    for (const std::string& key : interfaceTextKeys()) known.insert(lower(key));
    const Section* interface = file().section("interface");
    ASSERT_NE(interface, nullptr);
    for (const Entry& entry : interface->entries) {
        EXPECT_TRUE(known.count(lower(entry.key))) << entry.key << " on line " << entry.line;
    }
}

TEST_P(DeliveredTexts, QuickHelpHasEveryCountedPageAndNoOther) {
    for (const std::string& key : quickHelpKeys()) {
        EXPECT_TRUE(file().value("quickhelp", key).has_value()) << key;
    }
    EXPECT_EQ(file().value("quickhelp", "showhelp"), "1");
    const std::string count = file().value("quickhelp", "helpcount").value_or("");
    ASSERT_FALSE(count.empty());
    // Checked before std::stoi, which throws on text without a leading number and would quietly
    // read "12x" as 12.
    ASSERT_TRUE(std::all_of(count.begin(), count.end(), [](char c) {
        return c >= '0' && c <= '9';
    })) << count;
    const int pages = std::stoi(count);
    EXPECT_GE(pages, 1);
    std::set<std::string> expected;
    for (const std::string& key : quickHelpKeys()) expected.insert(lower(key));
    // With a helpcount of 3, help_1 to help_3 must have text, and the loop at the end reports a
    // help_4 as unexpected.
    for (int page = 1; page <= pages; ++page) {
        const std::string key = "help_" + std::to_string(page);
        expected.insert(key);
        EXPECT_FALSE(file().value("quickhelp", key).value_or("").empty()) << key;
    }
    // A page past the count is never shown; a key of another shape is never read.
    ASSERT_NE(file().section("quickhelp"), nullptr);
    for (const Entry& entry : file().section("quickhelp")->entries) {
        EXPECT_TRUE(expected.count(lower(entry.key))) << entry.key << " on line " << entry.line;
    }
}

// The menus of the main window, each dropped on its own, so accelerators must differ
// within one menu only. The recent-container entry carries no accelerator.
struct Menu {
    const char* name;
    // Key names without the "form1_" prefix, which the accelerator test adds. Case does not matter
    // in the lookup.
    std::vector<const char*> items;
};

const Menu kMenus[] = {
    {"system",
     {"N_new", "N_open", "N_save", "n_saveas", "N_close", "N_passward", "N_manage", "N_bookmark",
      "N_find", "N_near", "N_option", "N_exit"}},
    {"folder",
     {"N_new_direct", "N_del_direct", "N_rename_direct", "N_cut_direct", "N_copy_direct",
      "N_paste_direct", "N_input_direct", "N_output_direct", "N_propery_direct",
      "N_bookmark_direct", "N_memo_direct", "N_expend", "N_collapse"}},
    {"page",
     {"N_open_files", "N_edit_files", "N_input_file", "N_output_file", "N_del_file",
      "N_rename_file", "N_cut_file", "N_copy_file", "N_paste_file", "n_bookmark_file",
      "n_memo_file", "N_propery_file"}},
    {"help", {"N_help", "N_quickhelp", "N_mail", "N_http", "N_about"}},
    {"tray", {"traymenu1", "traymenu2", "traymenu3"}},
    {"menu bar", {"sbmenu1", "sbmenu2", "sbmenu3", "sbmenu4"}},
};

// The accelerator letter of a caption (lower case), 0 for none, '?' when malformed.
char accelerator(std::string_view caption) {
    // "&Open" and "Open(&O)" both give 'o'. "Save && Exit" gives '?' because of its second "&",
    // and so does "Exit&", where no letter follows.
    const std::size_t amp = caption.find('&');
    if (amp == std::string_view::npos) return 0;
    if (caption.find('&', amp + 1) != std::string_view::npos) return '?';
    if (amp + 1 >= caption.size()) return '?';
    const unsigned char next = static_cast<unsigned char>(caption[amp + 1]);
    if (!std::isalnum(next)) return '?';
    return static_cast<char>(std::tolower(next));
}

TEST_P(DeliveredTexts, MenuAcceleratorsAreWellFormedAndDifferWithinEachMenu) {
    std::set<std::string> menuKeys;
    for (const Menu& menu : kMenus) {
        // Starts empty for each menu, so two menus may use the same letter.
        std::map<char, std::string> taken;
        for (const char* item : menu.items) {
            const std::string key = std::string("form1_") + item;
            // Collected over all menus before the last loop, which uses the set to tell menu
            // captions from other interface texts.
            menuKeys.insert(lower(key));
            const std::string caption = file().value("interface", key).value_or("");
            const char letter = accelerator(caption);
            EXPECT_NE(letter, '?') << key << " = " << caption;
            // Captions without a letter must not be entered, or two of them would be reported as
            // sharing one. A malformed caption has already failed above.
            if (letter == 0 || letter == '?') continue;
            const auto [it, fresh] = taken.emplace(letter, key);
            EXPECT_TRUE(fresh) << menu.name << " menu: " << key << " and " << it->second
                               << " share the accelerator " << letter;
        }
    }
    // Elsewhere "&" would show as a character or underline a letter by surprise.
    ASSERT_NE(file().section("interface"), nullptr);
    for (const Entry& entry : file().section("interface")->entries) {
        if (menuKeys.count(lower(entry.key))) continue;
        EXPECT_EQ(entry.value.find('&'), std::string::npos) << entry.key;
    }
}

TEST_P(DeliveredTexts, ValuePrefixesKeepTheValueApart) {
    // These texts stand directly before a date, a path, a name or a number.
    const char* prefixes[] = {
        "form1_L_date",        "form1_L_path",      "form_directp_Label1", "form_directp_Label2",
        "form_directp_Label3", "form_filep_Label1", "form_filep_Label2",   "form_filep_Label3",
    };
    const std::string fullWidthColon = "\xEF\xBC\x9A";
    for (const char* key : prefixes) {
        const std::string text = file().value("interface", key).value_or("");
        // A space at the end reaches this check only if the value is quoted in the file, since
        // parseIni drops outer blanks. The full-width colon needs no space after it.
        EXPECT_TRUE(text.ends_with(' ') || text.ends_with(fullWidthColon))
            << key << " = [" << text << "]";
    }
}

TEST_P(DeliveredTexts, TextsCarryNoPlaceholders) {
    for (const Section& section : file().sections) {
        for (const Entry& entry : section.entries) {
            // Only these two sequences are refused; a plain percent sign, as in "50%", passes.
            EXPECT_EQ(entry.value.find("%s"), std::string::npos) << entry.key;
            EXPECT_EQ(entry.value.find("%d"), std::string::npos) << entry.key;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, DeliveredTexts, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // The code becomes the end of the test's name, as in
                             // Languages/DeliveredTexts.TextsCarryNoPlaceholders/en. GoogleTest
                             // accepts only letters, digits and underscores there, so a code with
                             // a hyphen would have to be changed here.
                             return std::string(info.param);
                         });

TEST(DeliveredTextsAcrossLanguages, EveryLanguageHoldsTheSameSectionsAndKeys) {
    // Reduces a file to its lower-case section and key names; order, values and repeats play no
    // part in the comparison.
    const auto keySets = [](const IniFile& file) {
        std::map<std::string, std::set<std::string>> sets;
        for (const Section& section : file.sections) {
            auto& keys = sets[lower(section.name)];
            for (const Entry& entry : section.entries) keys.insert(lower(entry.key));
        }
        return sets;
    };
    // The first language is the yardstick. Each file is compared with it in both directions, so a
    // failure may mean that the key is wrong in the reference and not in the language named.
    const auto reference = keySets(delivered(kLanguages[0]));
    for (const char* language : kLanguages) {
        const auto sets = keySets(delivered(language));
        for (const auto& [section, keys] : reference) {
            // Must end the test on failure, because sets.at below throws for a section that is not
            // there.
            ASSERT_TRUE(sets.count(section)) << language << " lacks [" << section << "]";
            for (const std::string& key : keys) {
                EXPECT_TRUE(sets.at(section).count(key))
                    << language << " lacks " << section << "/" << key;
            }
        }
        for (const auto& [section, keys] : sets) {
            ASSERT_TRUE(reference.count(section))
                << language << " has the extra section [" << section << "]";
            for (const std::string& key : keys) {
                EXPECT_TRUE(reference.at(section).count(key))
                    << language << " has the extra key " << section << "/" << key;
            }
        }
    }
}

TEST(InterfaceTextKeys, EveryKeyIsDistinctAndWritableInTheSettingsFile) {
    std::map<std::string, std::string> seen;
    for (const std::string& key : interfaceTextKeys()) {
        EXPECT_FALSE(key.empty());
        // A key with these characters could not be written as one "key=value" line.
        EXPECT_EQ(key.find_first_of(" \t=[];\r\n"), std::string::npos) << key;
        // Maps the folded key to its first spelling, so "N_save" and "n_save" would collide and
        // the message would show both.
        const auto [it, fresh] = seen.emplace(lower(key), key);
        EXPECT_TRUE(fresh) << key << " and " << it->second << " are one key to the reader";
    }
}

}  // namespace
}  // namespace pv
