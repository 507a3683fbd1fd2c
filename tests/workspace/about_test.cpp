// The about window: its texts from keys (and none without them), its picture and
// frame. The ways of closing it are in dialog_close_test.cpp.

#include "services/texts.h"
#include "workspace/form_about.h"
#include "workspace_env.h"

#include <QLabel>
#include <QTemporaryDir>

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

QString labelText(const Tform_about& about, const char* name) {
    auto* label = qobject_cast<QLabel*>(about.control(name));
    // A function that returns a value cannot use ASSERT, so a missing label is recorded as a
    // failure here and then read as empty text. A check for emptiness therefore still fails when
    // the label does not exist.
    EXPECT_NE(label, nullptr) << name;
    return label ? label->text() : QString();
}

struct TextCase {
    const char* label;
    const char* text;
};

// No settings are prepared here: the texts come from the settings path in force, which is why a
// test that changes the path must put it back.
class AboutTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(AboutTexts, EachLabelTakesTheTextOfItsKey) {
    Tform_about about;
    about.FormShow();
    EXPECT_EQ(labelText(about, GetParam().label), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AboutTexts,
    ::testing::Values(TextCase{"Label1", "Name line"}, TextCase{"Label2", "Version line"},
                      TextCase{"Label3", "Description line"}, TextCase{"Label4", "Copyright line"},
                      TextCase{"Label5", "Feedback line"}, TextCase{"Label6", "Web line"},
                      TextCase{"Label7", "About title"},
                      // The fixed key wins over the generated one.
                      TextCase{"Label_b", "OK"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(About, WithoutTextsEveryLabelIsEmptyWhilePictureAndFrameStillShow) {
    QTemporaryDir dir;
    const std::string empty = dir.filePath(QStringLiteral("Pagevault.ini")).toStdString();
    // The file has a section but no keys. The unnamed stream closes at the end of the statement,
    // so the content is on disk before the path is set.
    std::ofstream(empty) << "[interface]\n";
    pv::setSettingsPath(empty);
    Tform_about about;
    about.FormShow();
    about.show();
    // Put back before the checks, because a failed ASSERT leaves the test at once and later tests
    // would then run without texts.
    pv::setSettingsPath(wstest::settingsFile().toStdString());

    for (const char* name :
         {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7", "Label_b"}) {
        EXPECT_TRUE(labelText(about, name).isEmpty()) << name;
    }
    auto* picture = qobject_cast<QLabel*>(about.control("Image3"));
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->pixmap().isNull());
    EXPECT_TRUE(picture->isVisible());
    auto* background = qobject_cast<QLabel*>(about.control("Image1"));
    ASSERT_NE(background, nullptr);
    EXPECT_FALSE(background->pixmap().isNull());
    // The window is 5 pixels wider and taller than its background: a 400 by 300 picture needs a
    // window of 405 by 305.
    EXPECT_EQ(about.size(), background->size() + QSize(5, 5));
    EXPECT_TRUE(about.windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST(About, ClickingTheTextsOrTheBandDoesNotClose) {
    Tform_about about;
    about.FormShow();
    about.show();
    // One window takes all four clicks in turn, so if a click closes it, the names after it fail
    // too; look at the first name reported.
    for (const char* name : {"Label1", "Label3", "Image3", "Image1"}) {
        wstest::click(about.control(name));
        EXPECT_TRUE(about.isVisible()) << name;
    }
}

}  // namespace
