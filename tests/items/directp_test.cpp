// The properties window of a folder and of a page: texts from their keys with the
// values appended, the folder's own name, shortening of overlong values, frame
// size. The ways of closing it are in tests/workspace/dialog_close_test.cpp.

#include "items/form_directp.h"
#include "services/texts.h"
#include "workspace_env.h"

#include <QLabel>

#include <gtest/gtest.h>
#include <string>

namespace {

// Fills Tform_directp directly through setup, or through pv::showFolderProperties and
// pv::showPageProperties, and reads the result back from its labels by control name. The fixture
// first writes the interface texts to the settings file, so an expected line is such a text
// followed by the value passed in. Tests of the show functions register a wstest::onModal callback
// beforehand, which checks the window and closes it, and a seen flag proves that it ran. A control
// that is missing or not a QLabel is recorded as a failure and comes back as null, so callers that
// go on to use it assert first.
QLabel* label(const Tform_directp& window, const char* name) {
    auto* found = qobject_cast<QLabel*>(window.control(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// A missing label reads as an empty text, so the lookup's failure is followed by a failed
// comparison instead of a null being dereferenced.
QString labelText(const Tform_directp& window, const char* name) {
    QLabel* found = label(window, name);
    return found ? found->text() : QString();
}

// Texts of both variants; the two prefixes differ so a wrong prefix shows. Values
// ending in a blank are quoted, as in the delivered files, to keep the blank.
class DirectpTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = pv::settingsPath();
        // std::pair deduces const char* for both members from the literals, so all elements have
        // one type, which a braced list in a range-for needs.
        for (const auto& [key, value] : {
                 std::pair{"form_directp_L_caption", "Folder title"},
                 std::pair{"form_directp_Label1", "\"Folder: \""},
                 std::pair{"form_directp_Label2", "\"Files: \""},
                 std::pair{"form_directp_Label3", "\"Bytes: \""},
                 std::pair{"form_filep_L_caption", "Page title"},
                 std::pair{"form_filep_Label1", "\"Created: \""},
                 std::pair{"form_filep_Label2", "\"Modified: \""},
                 std::pair{"form_filep_Label3", "\"Accessed: \""},
                 std::pair{"button_ok", "OK"},
             }) {
            // A failed write is fatal here: gtest then skips the test body, which would otherwise
            // fail on texts that were never stored.
            ASSERT_TRUE(pv::writeIni(path, "interface", key, value).ok()) << key;
        }
    }
};

// One label of one variant. name becomes the end of the test's name, folder is the variant passed
// to setup, label is the control to read, and text is the complete line expected, prefix and value
// together.
struct TextCase {
    const char* name;
    bool folder;
    const char* label;
    const char* text;
};

class DirectpTexts : public DirectpTest, public ::testing::WithParamInterface<TextCase> {};

// Each case fills the whole window but compares one label, so a failure points at a single key.
// For PageModified, setup(false, ...) gets 20240215 as its second value, and Label2 must read
// "Modified: " plus that, "Modified: 20240215".
TEST_P(DirectpTexts, EachLabelTakesTheTextOfItsKeyAndItsValue) {
    const TextCase c = GetParam();
    Tform_directp window;
    if (c.folder) {
        window.setup(true, QStringLiteral("Rome"), QStringLiteral("12"), QStringLiteral("4096"));
    } else {
        // The three dates differ, so two values swapped between labels cannot pass.
        window.setup(false, QStringLiteral("20240131"), QStringLiteral("20240215"),
                     QStringLiteral("20241231"));
    }
    EXPECT_EQ(labelText(window, c.label), QString::fromUtf8(c.text));
    EXPECT_TRUE(label(window, c.label)->toolTip().isEmpty()) << "a line that fits needs no tip";
    EXPECT_EQ(window.windowTitle(),
              c.folder ? QStringLiteral("Folder title") : QStringLiteral("Page title"));
}

// The lambda turns the name member into the test name, so names must be unique in the table and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, DirectpTexts,
    ::testing::Values(TextCase{"FolderCaption", true, "L_caption", "Folder title"},
                      TextCase{"FolderName", true, "Label1", "Folder: Rome"},
                      TextCase{"FolderFiles", true, "Label2", "Files: 12"},
                      TextCase{"FolderBytes", true, "Label3", "Bytes: 4096"},
                      TextCase{"FolderOk", true, "Label_b", "OK"},
                      TextCase{"PageCaption", false, "L_caption", "Page title"},
                      TextCase{"PageCreated", false, "Label1", "Created: 20240131"},
                      TextCase{"PageModified", false, "Label2", "Modified: 20240215"},
                      TextCase{"PageAccessed", false, "Label3", "Accessed: 20241231"},
                      TextCase{"PageOk", false, "Label_b", "OK"}),
    [](const auto& info) { return std::string(info.param.name); });

// A QLabel left on its automatic format would render this folder name as a bold x and hide the
// tags.
TEST_F(DirectpTest, ValuesAreShownAsPlainTextNotMarkup) {
    Tform_directp window;
    window.setup(true, QStringLiteral("<b>x</b>"), QStringLiteral("1"), QStringLiteral("2"));
    QLabel* name = label(window, "Label1");
    // text() returns the string as it was set whatever the format, so the format has to be checked
    // as well.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->text(), QStringLiteral("Folder: <b>x</b>"));
}

// The second setup has to replace what the first one left: "Folder: Rome" becomes "Created:
// 20240131", and the title changes with it.
TEST_F(DirectpTest, TheSameWindowRefilledForAPageShowsNoFolderText) {
    Tform_directp window;
    window.setup(true, QStringLiteral("Rome"), QStringLiteral("12"), QStringLiteral("4096"));
    window.setup(false, QStringLiteral("20240131"), QStringLiteral("20240215"),
                 QStringLiteral("20241231"));
    EXPECT_EQ(labelText(window, "Label1"), QStringLiteral("Created: 20240131"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Page title"));
}

TEST_F(DirectpTest, AnOverlongFolderNameIsShortenedInTheMiddleWithTheWholeLineAsTip) {
    // 5 + 200 + 3 = 208 characters. The distinct start and end show that the cut falls between
    // them.
    const QString name =
        QStringLiteral("Start") + QString(200, QLatin1Char('m')) + QStringLiteral("End");
    Tform_directp window;
    window.setup(true, name, QStringLiteral("12"), QStringLiteral("4096"));
    window.show();
    QLabel* line = label(window, "Label1");
    ASSERT_NE(line, nullptr);
    const QString shown = line->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Folder: Start"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("End"))) << shown.toStdString();
    // U+2026 is the single ellipsis character, not three full stops.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    // Measured in the label's own font, since a character count says nothing about the width in
    // pixels.
    EXPECT_LE(line->fontMetrics().horizontalAdvance(shown), line->width());
    // Rules out a label that fits its text only by having been widened past the background.
    EXPECT_LE(line->geometry().right(), window.control("Image1")->geometry().right());
    EXPECT_EQ(line->toolTip(), QStringLiteral("Folder: ") + name);
    // The short lines beside it stay whole.
    EXPECT_EQ(labelText(window, "Label2"), QStringLiteral("Files: 12"));
}

TEST_F(DirectpTest, FrameIsTheBackgroundPlusFiveWithPicturesInPlace) {
    Tform_directp window;
    window.setup(true, QStringLiteral("Rome"), QStringLiteral("12"), QStringLiteral("4096"));
    // isVisible is true only while the parents are visible too, so the window must be shown before
    // the picture checks below mean anything.
    window.show();
    auto* background = label(window, "Image1");
    ASSERT_NE(background, nullptr);
    EXPECT_FALSE(background->pixmap().isNull());
    // Five pixels are added in each direction: a background of 200 by 100 would need a window of
    // 205 by 105.
    EXPECT_EQ(window.size(), background->size() + QSize(5, 5));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    for (const char* picture : {"Image3", "Image4", "Image_b1"}) {
        QLabel* shown = label(window, picture);
        ASSERT_NE(shown, nullptr);
        EXPECT_FALSE(shown->pixmap().isNull()) << picture;
        EXPECT_TRUE(shown->isVisible()) << picture;
    }
    EXPECT_FALSE(window.control("Image_b2")->isVisible()) << "hover picture waits for the mouse";
}

// path is what the caller hands over, and shown is the part of it expected after "Folder: ". Both
// are UTF-8.
struct NameCase {
    const char* name;
    const char* path;
    const char* shown;
};

class DirectpFolderName : public DirectpTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DirectpFolderName, ShowFolderPropertiesNamesTheFolderByItsLastComponent) {
    const NameCase c = GetParam();
    bool seen = false;
    // Registered before the window is opened. The callback captures c and seen by reference, so
    // both must outlive the call to showFolderProperties.
    wstest::onModal([&](QWidget* modal) {
        auto* window = qobject_cast<Tform_directp*>(modal);
        // Leaves only the callback, not the test. seen is set after it, so a window of another
        // type also fails the check at the end.
        ASSERT_NE(window, nullptr);
        seen = true;
        EXPECT_EQ(labelText(*window, "Label1"),
                  QStringLiteral("Folder: ") + QString::fromUtf8(c.shown));
        EXPECT_EQ(labelText(*window, "Label2"), QStringLiteral("Files: 7"));
        EXPECT_EQ(labelText(*window, "Label3"), QStringLiteral("Bytes: 65536"));
        window->close();
    });
    pv::showFolderProperties(QString::fromUtf8(c.path), QStringLiteral("7"),
                             QStringLiteral("65536"));
    // Without this the test would pass if no window had ever opened, since the other checks sit
    // inside the callback.
    EXPECT_TRUE(seen);
}

// The name is what follows the last "/" once a trailing one is ignored: "/a/b/c" gives "c" and
// "Travel/Rome/" gives "Rome". Blanks belong to the name, so " Rome old " keeps both of its own.
INSTANTIATE_TEST_SUITE_P(Table, DirectpFolderName,
                         ::testing::Values(NameCase{"Nested", "Travel/Rome", "Rome"},
                                           NameCase{"Deep", "/a/b/c", "c"},
                                           NameCase{"SingleName", "Travel", "Travel"},
                                           NameCase{"LeadingSlash", "/Travel", "Travel"},
                                           // The tree makes no empty last node of a trailing "/".
                                           NameCase{"TrailingSlash", "Travel/Rome/", "Rome"},
                                           NameCase{"Wide", "旅行/罗马", "罗马"},
                                           NameCase{"Blanks", "Travel/ Rome old ", " Rome old "}),
                         [](const auto& info) { return std::string(info.param.name); });

// The arguments are created, modified and accessed, in that order. Three different dates tie each
// one to its label.
TEST_F(DirectpTest, ShowPagePropertiesShowsTheStoredDates) {
    bool seen = false;
    wstest::onModal([&](QWidget* modal) {
        auto* window = qobject_cast<Tform_directp*>(modal);
        ASSERT_NE(window, nullptr);
        seen = true;
        EXPECT_EQ(labelText(*window, "L_caption"), QStringLiteral("Page title"));
        EXPECT_EQ(labelText(*window, "Label1"), QStringLiteral("Created: 20230102"));
        EXPECT_EQ(labelText(*window, "Label2"), QStringLiteral("Modified: 20230304"));
        EXPECT_EQ(labelText(*window, "Label3"), QStringLiteral("Accessed: 20230506"));
        window->close();
    });
    pv::showPageProperties(QStringLiteral("20230102"), QStringLiteral("20230304"),
                           QStringLiteral("20230506"));
    EXPECT_TRUE(seen);
}

TEST_F(DirectpTest, ClickingTheTextsPictureOrBackgroundDoesNotClose) {
    Tform_directp window;
    window.setup(false, QStringLiteral("20240131"), QStringLiteral("20240215"),
                 QStringLiteral("20241231"));
    window.show();
    // One window takes all the clicks, and visibility is checked after each, so the first name
    // reported is the control that closed it.
    for (const char* name : {"Label1", "Label3", "Image3", "Image1", "L_caption"}) {
        wstest::click(window.control(name));
        EXPECT_TRUE(window.isVisible()) << name;
    }
}

}  // namespace
