// Every pressable control of every window is a real button to the keyboard and
// to assistive technology: it has a name and a press action, and the action
// does what a click does.

#include "items/form_directp.h"
#include "services/settings.h"
#include "services/texts.h"
#include "workspace/form_about.h"
#include "workspace/form_editpass.h"
#include "workspace/form_messbox.h"
#include "workspace/form_option.h"
#include "workspace/form_quickhelp.h"
#include "workspace/globals.h"
#include "workspace/main_window.h"
#include "workspace/skin_button.h"
#include "workspace_env.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// The interface belongs to Qt's accessibility cache: don't delete it, and use it while its window
// still exists.
struct Pressable {
    QString path;  // object names from the window down, for the failure message
    QAccessibleInterface* iface;
};

// Check boxes, radio buttons and buttons with a menu count too, so a control cannot escape the
// checks by being something other than a plain push button.
bool pressableRole(QAccessible::Role role) {
    return role == QAccessible::Button || role == QAccessible::PushButton ||
           role == QAccessible::CheckBox || role == QAccessible::RadioButton ||
           role == QAccessible::ButtonMenu || role == QAccessible::ButtonDropDown;
}

// Walks the tree depth first, each parent before its children. An invisible element ends its whole
// branch, so a window that has not been shown yields nothing.
void collect(QAccessibleInterface* iface, const QString& path, std::vector<Pressable>& out) {
    if (iface == nullptr || iface->state().invisible) return;
    // An element without an object, or without an object name, still adds its slash: an unnamed
    // panel between window "w" and button "b" gives "/w//b".
    const QString here =
        path + QLatin1Char('/') + (iface->object() ? iface->object()->objectName() : QString());
    // The walk goes on below a pressable element, so a control nested inside a button is listed
    // and checked as well.
    if (pressableRole(iface->role())) out.push_back({here, iface});
    for (int i = 0; i < iface->childCount(); ++i) collect(iface->child(i), here, out);
}

std::vector<Pressable> pressables(QWidget* window) {
    std::vector<Pressable> out;
    collect(QAccessible::queryAccessibleInterface(window), QString(), out);
    return out;
}

// Every visible pressable control has a name and a press (or toggle) action.
void expectNamedAndPressable(QWidget* window, const char* what) {
    const std::vector<Pressable> found = pressables(window);
    // Without this an empty list would pass, as the loop below would check nothing. It also
    // catches a caller that forgot to show the window.
    EXPECT_FALSE(found.empty()) << what;
    for (const Pressable& p : found) {
        // A name made of blanks counts as no name.
        EXPECT_FALSE(p.iface->text(QAccessible::Name).trimmed().isEmpty())
            << what << ": " << p.path.toStdString() << " has no name";
        QAccessibleActionInterface* actions = p.iface->actionInterface();
        // A failed ASSERT returns from this helper alone: the remaining controls are skipped, but
        // the calling test carries on.
        ASSERT_NE(actions, nullptr) << what << ": " << p.path.toStdString();
        const QStringList names = actions->actionNames();
        const bool presses = names.contains(QAccessibleActionInterface::pressAction()) ||
                             names.contains(QAccessibleActionInterface::toggleAction());
        // A disabled control need not offer an action, but it must still have a name and an action
        // interface.
        if (!p.iface->state().disabled) {
            EXPECT_TRUE(presses) << what << ": " << p.path.toStdString() << " has no press action";
        }
    }
}

// The picture controls that are clicked are buttons to assistive technology,
// each named by the text it stands for.
void expectButton(QWidget* window, const char* control, const QString& name) {
    auto* picture = window->findChild<QWidget*>(QLatin1String(control));
    ASSERT_NE(picture, nullptr) << control;
    auto* button = qobject_cast<QAbstractButton*>(picture);
    // The given name may belong to the button itself or to a picture or caption lying directly in
    // it. Just one step up is tried, so a label nested deeper fails the next check.
    if (button == nullptr) button = qobject_cast<QAbstractButton*>(picture->parentWidget());
    ASSERT_NE(button, nullptr) << control << " is not held by a button";
    // The test is on the Tab bit, so a policy that also takes focus by click passes.
    EXPECT_NE(button->focusPolicy() & Qt::TabFocus, 0) << control << " is not reached by Tab";
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(iface, nullptr);
    // The role must be exactly that of a button; a check box passes the wider helper above but not
    // this one.
    EXPECT_EQ(iface->role(), QAccessible::Button) << control;
    EXPECT_EQ(iface->text(QAccessible::Name), name) << control;
    EXPECT_EQ(iface->childCount(), 0) << control << ": its pictures are no controls of their own";
}

// The windows with the delivered English texts, as a user sees them.
class Accessibility : public ::testing::Test {
protected:
    // The delivered file is copied because the test writes a key into it. The path is set before
    // the options are read, so that they come from this copy and not from the file of an earlier
    // test.
    void SetUp() override {
        settings_ = dir_.filePath(QStringLiteral("Pagevault.ini")).toStdString();
        std::filesystem::copy_file(PAGEVAULT_DATA_DIR "/Pagevault.en.ini", settings_);
        pv::writeIni(settings_, "quickhelp", "showhelp", "0");
        pv::setSettingsPath(settings_);
        pv::readOption();
        pv::setAssociationHook(nullptr);
    }
    // Path and options are global state shared by the tests. The path goes back first, since the
    // options are then read again from it.
    void TearDown() override {
        pv::setSettingsPath(wstest::settingsFile().toStdString());
        pv::readOption();
    }

private:
    // Deletes its folder when the fixture is destroyed, which is after TearDown has pointed the
    // settings path elsewhere.
    QTemporaryDir dir_;
    std::string settings_;
};

TEST_F(Accessibility, MessageBoxButtonsAreNamedByTheirCaptionsAndPressable) {
    // Each style gets a new box, so no button or caption is carried over from the style before.
    for (const int style : {pv::kMessError, pv::kMessInformation, pv::kMessQuestion}) {
        Tform_messbox box;
        box.setup(QStringLiteral("text"), QStringLiteral("title"), style);
        box.show();
        expectNamedAndPressable(&box, "message box");
        // A question has two answers and the other styles have one. The buttons are looked up by a
        // caption in one case and by a picture in the others, and both must lead to the same kind
        // of button.
        if (style == pv::kMessQuestion) {
            expectButton(&box, "Label_b", QStringLiteral("Yes"));
            expectButton(&box, "Image_b3", QStringLiteral("No"));
        } else {
            expectButton(&box, "Image_b5", QStringLiteral("OK"));
        }
        expectButton(&box, "Image4", QStringLiteral("Close"));
    }
}

// One press and the answer it must give. Closing a question with Image4 counts as No, the same
// answer as the No button gives.
struct PressCase {
    int style;
    const char* control;  // a label of the button pressed through its action
    int answer;
};

// Uses no prepared settings, as these checks look at answers and visibility and not at texts.
class AccessiblePress : public ::testing::TestWithParam<PressCase> {};

TEST_P(AccessiblePress, ThePressActionAnswersAsAClickDoes) {
    const PressCase c = GetParam();
    Tform_messbox box;
    box.setup(QStringLiteral("text"), QStringLiteral("title"), c.style);
    box.show();
    // control() gives the label; the button that carries the press action is its parent.
    QWidget* button = box.control(c.control)->parentWidget();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(iface, nullptr);
    ASSERT_NE(iface->actionInterface(), nullptr);
    // No events are processed between this call and the checks, so the press must have hidden the
    // box and set the answer by the time it returns.
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.answer(), c.answer);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AccessiblePress,
    ::testing::Values(PressCase{pv::kMessQuestion, "Label_b", Tform_messbox::kYes},
                      PressCase{pv::kMessQuestion, "Label_b1", Tform_messbox::kNo},
                      PressCase{pv::kMessQuestion, "Image4", Tform_messbox::kNo},
                      PressCase{pv::kMessError, "Label_b2", Tform_messbox::kOk}),
    [](const auto& info) {
        return "Style" + std::to_string(info.param.style) + "_" + info.param.control;
    });

// Each dialog has its own block and is destroyed before the next one is made. Its setup or
// FormShow runs before show, and the controls are examined last because hidden ones are left out.
TEST_F(Accessibility, EveryDialogHasNamedPressableControls) {
    {
        Tform_editpass pass;
        pass.setup(pv::kPasswordTwice, QStringLiteral("Password"));
        pass.show();
        expectNamedAndPressable(&pass, "password dialog");
        expectButton(&pass, "Image_b1", QStringLiteral("OK"));
        expectButton(&pass, "Label_b1", QStringLiteral("Cancel"));
    }
    {
        Tform_about about;
        about.FormShow();
        about.show();
        expectNamedAndPressable(&about, "about");
        expectButton(&about, "Label_b", QStringLiteral("OK"));
    }
    {
        Tform_option options;
        options.FormShow();
        options.show();
        expectNamedAndPressable(&options, "options");
    }
    {
        pv::loadQuickHelp();
        // The page number is a global, so it is set before the form is made and its FormShow runs.
        pv::gQuickHelpPage = 1;
        Tform_quickhelp help;
        help.FormShow();
        help.show();
        expectNamedAndPressable(&help, "quick help");
        expectButton(&help, "Label_b", QStringLiteral("Previous"));
        expectButton(&help, "Label_b2", QStringLiteral("Close"));
        auto* box = help.findChild<QAbstractButton*>(QStringLiteral("CheckBox1"));
        ASSERT_NE(box, nullptr);
        // Compared by exact text, since the general check above would accept any name that is not
        // blank.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name),
                  QStringLiteral("Show at every start"))
            << "the check box is labelled by its own text";
    }
    {
        Tform_directp folder;
        folder.setup(true, QStringLiteral("Travel"), QStringLiteral("1"), QStringLiteral("2"));
        folder.show();
        expectNamedAndPressable(&folder, "properties");
    }
}

TEST_F(Accessibility, MainWindowButtonsAreNamedAndReachedByTab) {
    {
        TForm1 window;
        // Both hooks are replaced before the window shows, so a menu request opens nothing that
        // could wait for a user, and the tray counts as absent whatever desktop runs the test.
        window.seams.popupMenu = [](QMenu*, QPoint) {};
        window.seams.trayAvailable = [] { return false; };
        window.show();
        // Here show comes before FormShow, the reverse of the dialogs above.
        window.FormShow({QStringLiteral("pagevault")});
        expectNamedAndPressable(&window, "main window");
        expectButton(&window, "Image_min", QStringLiteral("Minimize"));
        expectButton(&window, "Image_normal", QStringLiteral("Restore"));
        expectButton(&window, "Image_exit", QStringLiteral("Exit"));
        auto* open = window.findChild<QAbstractButton*>(QStringLiteral("tb_open"));
        ASSERT_NE(open, nullptr);
        // Any hint will do here; its wording is left open.
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(open)->text(QAccessible::Name).isEmpty())
            << "a toolbar button is named by its hint";
        EXPECT_NE(open->focusPolicy() & Qt::TabFocus, 0);
        // Closed while the settings path still points at this test's copy, before TearDown changes
        // it.
        window.close();
    }
}

}  // namespace
