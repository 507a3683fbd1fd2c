// The dialog frame: caption routine, skin background, caption bar, and the
// general error report.

#include "workspace/skinned_dialog.h"

#include "scripted_answers.h"
#include "services/settings.h"
#include "services/texts.h"
#include "workspace/error_report.h"
#include "workspace/form_editpass.h"
#include "workspace/form_messbox.h"
#include "workspace/qt_translations.h"
#include "workspace/title_bar.h"
#include "workspace_env.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Exercises the frame shared by the dialogs on real forms and bare widgets, reading back captions,
// pictures, window flags and positions, and then the error report and Qt's own translated texts.
// Controls are reached by name and cast to the widget type, as this helper does for labels. Some
// tests change state of the whole process: the skin option is set to "0" again, the scripted
// answers uninstall themselves at the end of their scope, and loading English takes the Qt
// translation out.
QString labelText(Tform_editpass& dialog, const char* name) {
    return qobject_cast<QLabel*>(dialog.control(name))->text();
}

// The lookup returns the key itself as the text, so a label shows which key was applied last.
// Label_b is asked for twice, first by its generated key and then as button_ok, and the fixed key
// must remain.
TEST(Captions, GeneratedKeysInCreationOrderThenFixedKeys) {
    Tform_editpass dialog;
    std::vector<std::string> asked;
    pv::setCaptions(&dialog, "form_editpass_", {QStringLiteral("L_caption")},
                    {{qobject_cast<QLabel*>(dialog.control("Label_b")), "button_ok"},
                     {qobject_cast<QLabel*>(dialog.control("Label_b1")), "button_cancel"}},
                    [&](std::string_view key) {
                        // The key arrives as a view, so it is copied into a string here rather
                        // than kept beyond the call.
                        asked.emplace_back(key);
                        return std::string(key);
                    });
    // Creation order differs from number order: Label_b and Label_b1 come between Label2 and
    // Label4.
    const std::vector<std::string> expected = {"form_editpass_Label1",  "form_editpass_Label2",
                                               "form_editpass_Label_b", "form_editpass_Label_b1",
                                               "form_editpass_Label4",  "form_editpass_Label5",
                                               "form_editpass_Label6",  "button_ok",
                                               "button_cancel"};
    EXPECT_EQ(asked, expected) << "pictures and the skipped title are not asked";
    EXPECT_EQ(labelText(dialog, "Label_b"), QStringLiteral("button_ok"));
}

TEST(Captions, PasswordDialogTakesItsTextsFromTheSettingsFile) {
    Tform_editpass dialog;
    // The title is passed with blanks at both ends and is expected without them in L_caption.
    dialog.setup(pv::kPasswordTwice, QStringLiteral("  New password "));
    EXPECT_EQ(labelText(dialog, "Label1"), QStringLiteral("Password:")) << "keys ignore case";
    EXPECT_EQ(labelText(dialog, "Label2"), QStringLiteral("Again:"));
    EXPECT_EQ(labelText(dialog, "Label6"), QStringLiteral("Note three"));
    EXPECT_EQ(labelText(dialog, "Label_b"), QStringLiteral("OK")) << "fixed key wins";
    EXPECT_EQ(labelText(dialog, "Label_b1"), QStringLiteral("Cancel"));
    EXPECT_EQ(labelText(dialog, "L_caption"), QStringLiteral("New password"));
}

// One skin setting and whether it should bring in the pictures of set 1.
struct SkinCase {
    const char* skin;
    bool takesSetOne;  // when the pictures of set 1 are built in
};

class SkinBackground : public ::testing::TestWithParam<SkinCase> {};

TEST_P(SkinBackground, OnlyAValidSkinWithPicturesReplacesTheBuiltInOne) {
    const SkinCase c = GetParam();
    pv::gOptions.skinDefault = c.skin;
    QLabel image;
    // One pixel off the 326 by 180 expected for set 1 in both directions, so a replaced picture
    // also shows up as a changed size.
    image.resize(325, 181);
    const QPixmap builtIn = pv::builtInPicture(QStringLiteral("b"), image.size());
    image.setPixmap(builtIn);
    pv::loadSkinImage(&image, 'b');
    // The option is global, so it is reset before the checks, and a failing check cannot leave it
    // changed for later tests.
    pv::gOptions.skinDefault = "0";
    // Without the pictures in the resources, the row for skin "1" is also expected to keep the
    // built-in picture.
    const bool setOneThere = QFile::exists(QStringLiteral(":/skins/1/Image_1_b.png"));
    if (c.takesSetOne && setOneThere) {
        EXPECT_EQ(image.size(), QSize(326, 180));
    } else {
        // Copies of a pixmap share their cache key, so an equal key shows that the label still
        // holds the picture set above and not a new one of the same look.
        EXPECT_EQ(image.pixmap().cacheKey(), builtIn.cacheKey());
        EXPECT_EQ(image.size(), QSize(325, 181));
    }
}

// The whole text decides and not its first character: "10" must not be taken for skin 1. The empty
// skin gets the name Skin_blank, as it has no text of its own to show.
INSTANTIATE_TEST_SUITE_P(Table, SkinBackground,
                         ::testing::Values(SkinCase{"0", false}, SkinCase{"1", true},
                                           SkinCase{"10", false}, SkinCase{"", false},
                                           SkinCase{"5", false}),
                         [](const auto& info) {
                             return "Skin_" +
                                    std::string(*info.param.skin ? info.param.skin : "blank");
                         });

// Qt hides a window when its flags change, so the test also checks that the window is visible
// after the caption is removed. The size compared is the client area, which must stay 300 by 200
// with and without the caption.
TEST(Titlebar, HidingTheCaptionKeepsTheClientAreaAndIsIdempotent) {
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    window.show();
    TTitlebar bar(&window);
    EXPECT_TRUE(bar.Visible());
    bar.SetVisible(false);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.size(), QSize(300, 200));
    EXPECT_TRUE(window.isVisible());
    // Kept so that the second call with the same value can be shown to change neither the flags
    // nor the size.
    const Qt::WindowFlags flags = window.windowFlags();
    bar.SetVisible(false);
    EXPECT_EQ(window.windowFlags(), flags);
    EXPECT_EQ(window.size(), QSize(300, 200));
    bar.SetVisible(true);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.size(), QSize(300, 200));
    EXPECT_TRUE(bar.Visible());
}

TEST(DialogFrame, DraggingTheBandMovesTheDialog) {
    Tform_messbox box;
    box.setup(QStringLiteral("text"), QStringLiteral("title"), pv::kMessInformation);
    box.show();
    // Window managers may place the dialog anywhere, so the move is measured from the position it
    // has after show.
    const QPoint start = box.pos();
    QWidget* band = box.control("Image2");
    QTest::mousePress(band, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    const QPoint to(70, 50);
    // The event is built by hand to carry the left button as held, while no button caused the move
    // itself. From (20, 20) to (70, 50) the pointer travels (50, 30), the distance the dialog must
    // move. The global point is worked out before the dialog moves, since it depends on the
    // dialog's position.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(band->mapToGlobal(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(band, &move);
    // The band has moved along with the dialog, so this local point now lies further away on the
    // screen; the release must not shift the dialog a second time.
    QTest::mouseRelease(band, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(box.pos(), start + QPoint(50, 30));
    EXPECT_TRUE(box.isVisible());
}

TEST(ErrorReport, ShowsTheErrorBoxWithTheErrorTitle) {
    ScriptedAnswers scripted;
    // A single answer for two reports: should the ok status ask as well, the empty queue would
    // record a failure of its own.
    scripted.messages = {1};
    pv::reportError(pv::Status(pv::Code::ioError, "Unable to write to /x"));
    pv::reportError(pv::Status());
    ASSERT_EQ(scripted.questions.size(), 1u) << "an ok status shows nothing";
    EXPECT_EQ(scripted.questions[0].text, QStringLiteral("Unable to write to /x"));
    EXPECT_EQ(scripted.questions[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(scripted.questions[0].number, pv::kMessError);
}

// The return value tells whether the routine ran through: true without an exception, false after
// one was reported.
TEST(ErrorReport, GuardedReportsAnExceptionInsteadOfLettingItThrough) {
    ScriptedAnswers scripted;
    scripted.messages = {1, 1};
    EXPECT_TRUE(pv::guarded([] {}));
    EXPECT_FALSE(pv::guarded([] { throw std::runtime_error("Failed to set data for 'x'"); }));
    // An int has no what() text, so below only a message that is not empty is asked for, whereas
    // the runtime_error must show its own text.
    EXPECT_FALSE(pv::guarded([] { throw 42; }));
    ASSERT_EQ(scripted.messageTexts().size(), 2u);
    EXPECT_EQ(scripted.messageTexts()[0], QStringLiteral("Failed to set data for 'x'"));
    EXPECT_FALSE(scripted.messageTexts()[1].isEmpty());
}

TEST(QtTranslations, QtsOwnTextsFollowTheInterfaceLanguage) {
    // Translates anew at each call, so every check sees the translation installed at that moment.
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    // The later comparisons mean something only if the text starts out untranslated, so the test
    // stops here otherwise.
    ASSERT_EQ(cancel(), QStringLiteral("Cancel"));
    EXPECT_TRUE(pv::loadQtTranslations(QStringLiteral("zh")))
        << "Qt's translations (Debian qt6-translations-l10n) are missing";
    EXPECT_NE(cancel(), QStringLiteral("Cancel"));
    EXPECT_TRUE(pv::loadQtTranslations(QStringLiteral("zh"))) << "loading again replaces";
    // False here means that no translation was loaded, which is the expected result for English;
    // the previous one must still be removed.
    EXPECT_FALSE(pv::loadQtTranslations(QStringLiteral("en")));
    EXPECT_EQ(cancel(), QStringLiteral("Cancel")) << "English removes the translation";
}

}  // namespace
