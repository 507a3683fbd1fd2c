/*
 * Keeps the options as texts in one global struct and moves them to and from a single section of
 * an INI document, driven by a table that ties each key to its field and default. readOption fills
 * the struct first and the recent lists second, because the list lengths are options themselves,
 * and ends in applyOption, which hands the values to the window target and the association hook.
 * writeOption goes the other way, editing a freshly loaded document. applyStartupOptions works on
 * what is already in memory, so a read has to come before it.
 */
#include "services/settings.h"

#include "services/ini_file.h"
#include "services/platform/association.h"
#include "services/skins.h"
#include "services/texts.h"
#include "store/codepage.h"
#include "store/dv_pub.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <utility>

namespace pv {

Options gOptions;
std::vector<std::string> gRecentFiles;
std::vector<std::string> gRecentItems;

namespace {

constexpr std::string_view kSection = "option";

// A count far beyond the five entries a list holds is a hand-edited file; it
// must not make every start walk through millions of keys.
constexpr int kMaxRecentKeys = 1000;

// The member pointer lets one loop read or write every field of gOptions without naming it.
struct OptionKey {
    std::string_view name;
    std::string Options::*field;
    std::string_view fallback;  // empty for option_skin_begin, whose default is today
    bool numeric;
};

// Every key in the order in which it is read and written.
constexpr std::array<OptionKey, 18> kKeys = {{
    {"option_view_button", &Options::viewButton, "1", false},
    {"option_view_status", &Options::viewStatus, "1", false},
    {"option_view_buttonhint", &Options::viewButtonHint, "1", false},
    {"option_view_treeexpand", &Options::viewTreeExpand, "2", true},
    {"option_view_memo", &Options::viewMemo, "0", false},
    {"option_view_listview", &Options::viewListView, "1", false},
    {"option_safe_emptypassword", &Options::safeEmptyPassword, "0", false},
    {"option_safe_regeditfile", &Options::safeRegeditFile, "1", true},
    {"option_safe_history", &Options::safeHistory, "1", false},
    {"option_safe_hidelock", &Options::safeHideLock, "1", false},
    {"option_skin_autoskin", &Options::skinAutoSkin, "1", false},
    {"option_skin_date", &Options::skinDate, "5", true},
    {"option_skin_begin", &Options::skinBegin, "", false},
    {"option_skin_count", &Options::skinCount, "2", true},
    {"option_skin_default", &Options::skinDefault, "0", true},
    {"option_names_codepage", &Options::namesCodePage, "", false},
    {"file_count", &Options::fileCount, "5", true},
    {"near_count", &Options::nearCount, "5", true},
}};
// writeOption takes the first fifteen entries of kKeys by position, so a new key that is to be
// saved must stand before option_names_codepage and raise this number.
constexpr std::size_t kWrittenKeys = 15;  // the code page and counts are read, never written

const OptionKey* findKey(std::string_view name) {
    for (const auto& k : kKeys) {
        if (k.name == name) return &k;
    }
    return nullptr;
}

// The whole trimmed text must be a number that fits an int: "5x" fails because parsing stops
// before the end. from_chars accepts no plus sign, so one is skipped first. On failure *out may
// already be changed ("5x" leaves 5), so callers must go by the result.
bool parseInt(std::string_view text, int* out) {
    std::string t = trimBlanks(text);
    const char* first = t.data();
    const char* last = t.data() + t.size();
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    auto [end, ec] = std::from_chars(first, last, *out);
    return ec == std::errc() && end == last;
}

// The count comes from gOptions, not from the document. A negative count passes through and makes
// the loops up to it run zero times.
int recentKeyCount(std::string_view countKey) {
    int n = optionNumber(countKey);
    return n > kMaxRecentKeys ? kMaxRecentKeys : n;
}

void readList(const IniDocument& doc, std::string_view stem, std::string_view countKey,
              std::vector<std::string>* list) {
    list->clear();
    int count = recentKeyCount(countKey);
    for (int n = 1; n <= count; ++n) {
        // Blank entries are skipped, so the list closes up: with file_1 blank and file_2 filled,
        // the latter becomes element 0 and the next writeList stores it as file_1.
        std::string value = doc.get(kSection, std::string(stem) + std::to_string(n)).value_or("");
        if (!isBlank(value)) list->push_back(std::move(value));
    }
}

void writeList(IniDocument* doc, std::string_view stem, std::string_view countKey,
               const std::vector<std::string>& list) {
    int count = recentKeyCount(countKey);
    // Emptying the counted keys first keeps a shortened list from leaving old entries behind: with
    // a count of 5 and two paths, file_3 to file_5 end up empty.
    for (int n = 1; n <= count; ++n) doc->set(kSection, std::string(stem) + std::to_string(n), "");
    for (std::size_t i = 0; i < list.size(); ++i) {
        doc->set(kSection, std::string(stem) + std::to_string(i + 1), list[i]);
    }
}

std::string& todayOverride() {
    static std::string date;
    return date;
}

OptionTarget* gTarget = nullptr;

// Being a function-local static, the hook is built with its default on first use, whatever the
// order in which other globals are initialised.
std::function<Status(int)>& associationHook() {
    static std::function<Status(int)> hook = [](int mode) {
        return platform::setFileAssociation(mode);
    };
    return hook;
}

}  // namespace

// The pointer leads into gOptions itself, so writing through it changes the option, and a later
// readOption changes the text it points to.
std::string* findOption(std::string_view key) {
    const OptionKey* k = findKey(key);
    return k ? &(gOptions.*(k->field)) : nullptr;
}

int optionNumber(std::string_view key) {
    const OptionKey* k = findKey(key);
    if (!k) return 0;
    int value = 0;
    if (parseInt(gOptions.*(k->field), &value)) return value;
    // "abc" in option_skin_date yields 5 from the table; option_skin_begin has an empty fallback,
    // so an unparsable text there ends in 0.
    if (parseInt(k->fallback, &value)) return value;
    return 0;
}

bool optionOn(std::string_view key) {
    const std::string* text = findOption(key);
    return text && *text == "1";
}

std::string todayText() {
    if (!todayOverride().empty()) return todayOverride();
    const std::string d = todayDate();  // "yyyymmdd"
    // "20240305" becomes "2024-03-05".
    return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
}

void setTodayOverride(std::string isoDate) {
    todayOverride() = std::move(isoDate);
}

void setOptionTarget(OptionTarget* target) {
    gTarget = target;
}

void setAssociationHook(std::function<Status(int mode)> hook) {
    associationHook() = std::move(hook);
}

namespace {
std::string& languageSlot() {
    static std::string language;
    return language;
}
}  // namespace

void setLanguageInUse(std::string language) {
    languageSlot() = std::move(language);
}

const std::string& languageInUse() {
    return languageSlot();
}

std::string namesCodePage() {
    const std::string chosen = canonicalCodePage(trimBlanks(gOptions.namesCodePage));
    return chosen.empty() ? legacyCodePageForLanguage(languageInUse()) : chosen;
}

Status readOption() {
    // One read of the file for the whole section: the keys are consistent with
    // each other, and a large recent count costs no extra reads.
    IniDocument doc;
    IniDocument::load(settingsPath(), &doc);  // unreadable reads as missing: defaults
    for (const auto& k : kKeys) {
        std::string fallback =
            k.field == &Options::skinBegin ? todayText() : std::string(k.fallback);
        // The default stands in only when the document yields no value. A malformed number is
        // stored as it is, and optionNumber replaces it when asked.
        gOptions.*(k.field) = doc.get(kSection, k.name).value_or(fallback);
    }
    // Must follow the loop above: readList takes file_count and near_count from the gOptions just
    // filled.
    readList(doc, "file_", "file_count", &gRecentFiles);
    readList(doc, "near_", "near_count", &gRecentItems);
    return applyOption();
}

namespace {
bool gSettingsKept = true;
}  // namespace

void setSettingsKept(bool kept) {
    gSettingsKept = kept;
}

bool settingsKept() {
    return gSettingsKept;
}

Status writeOption() {
    const std::string& path = settingsPath();
    IniDocument doc;
    // A file that exists but cannot be read must not be replaced by the options alone.
    if (!IniDocument::load(path, &doc).ok()) return unableToWrite(path);
    std::string before = doc.bytes();
    for (std::size_t i = 0; i < kWrittenKeys; ++i) {
        doc.set(kSection, kKeys[i].name, gOptions.*(kKeys[i].field));
    }
    writeList(&doc, "file_", "file_count", gRecentFiles);
    writeList(&doc, "near_", "near_count", gRecentItems);
    // Unchanged bytes need no save; a document that was empty before the edits is saved
    // regardless.
    if (!before.empty() && doc.bytes() == before) return {};
    return doc.save(path);
}

Status applyOption() {
    if (gTarget) gTarget->applyViewOptions(gOptions);
    // Calling an empty std::function throws, so a hook set to null is caught here and counts as
    // success.
    if (!associationHook()) return {};
    return associationHook()(optionNumber("option_safe_regeditfile"));
}

Status applyStartupOptions() {
    if (gTarget) gTarget->expandTree();
    if (gTarget && optionOn("option_safe_history")) gTarget->addHistoryMenu(gRecentFiles);
    // Rotation comes last, so its failure costs neither the expanded tree nor the history menu.
    if (optionOn("option_skin_autoskin")) return rotateSkin();
    return {};
}

}  // namespace pv
