// Every way of closing a skinned dialog, for each dialog: its OK (or Cancel)
// picture, that button's caption, the close box, Escape and a close by the
// system. Each closes the window, returns from the routine that showed it, and
// leaves what a cancel must leave.

#include "items/form_directp.h"
#include "items/form_find.h"
#include "items/form_markormemo.h"
#include "scripted_answers.h"
#include "services/settings.h"
#include "workspace/form_about.h"
#include "workspace/form_editpass.h"
#include "workspace/globals.h"
#include "workspace_env.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

enum class Way { picture, caption, closeBox, escape, system };

const char* wayName(Way way) {
    switch (way) {
        case Way::picture:
            return "Picture";
        case Way::caption:
            return "Caption";
        case Way::closeBox:
            return "CloseBox";
        case Way::escape:
            return "Escape";
        case Way::system:
            return "System";
    }
    return "";
}

using Closer = std::function<void(QWidget*)>;

struct DialogCase {
    const char* name;
    const char* hover;    // the button's picture under the pointer...
    const char* picture;  // ...shows this picture, which is clicked
    const char* caption;  // the caption on the button
    // Shows the dialog, calls close on it while it is shown, then checks what
    // the dialog promises once closed.
    void (*run)(const Closer& close);
};

void runAbout(const Closer& close) {
    bool seen = false;
    wstest::onModal([&](QWidget* modal) {
        auto* about = qobject_cast<Tform_about*>(modal);
        ASSERT_NE(about, nullptr);
        seen = true;
        auto* title = qobject_cast<QLabel*>(about->control("Label7"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral("About title"));
        close(about);
    });
    pv::showAbout();
    EXPECT_TRUE(seen);
}

void runDirectp(const Closer& close) {
    bool seen = false;
    wstest::onModal([&](QWidget* modal) {
        auto* window = qobject_cast<Tform_directp*>(modal);
        ASSERT_NE(window, nullptr);
        seen = true;
        close(window);
    });
    pv::showFolderProperties(QStringLiteral("Travel/Rome"), QStringLiteral("1"),
                             QStringLiteral("2"));
    EXPECT_TRUE(seen);
}

// The password dialog's ways out cancel it: the password stays, cancelled is set.
void runEditpass(const Closer& close) {
    ScriptedAnswers scripted;
    scripted.messageFallback = 1;
    pv::gOptions.safeEmptyPassword = "0";
    pv::gDVPassword = "earlier";
    pv::gPassCancelled = 5;
    Tform_editpass dialog;
    dialog.setup(pv::kPasswordOnce, QStringLiteral("title"));
    dialog.show();
    QTest::keyClicks(qobject_cast<QLineEdit*>(dialog.control("Edit1")), QStringLiteral("typed"));
    close(&dialog);
    EXPECT_FALSE(dialog.accepted().has_value());
    EXPECT_EQ(pv::gPassCancelled, 1);
    EXPECT_EQ(pv::gDVPassword, "earlier");
}

// The note dialog's ways out keep the stored text, whatever was typed.
void runMarkormemo(const Closer& close) {
    bool seen = false;
    wstest::onModal([&](QWidget* modal) {
        auto* window = qobject_cast<Tform_markormemo*>(modal);
        ASSERT_NE(window, nullptr);
        seen = true;
        auto* edit = qobject_cast<QPlainTextEdit*>(window->control("edit1"));
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, QStringLiteral(" typed"));
        close(window);
    });
    EXPECT_EQ(pv::editMarkOrMemo(QStringLiteral("stored"), 1), QStringLiteral("stored"));
    EXPECT_TRUE(seen);
}

void runFind(const Closer& close) {
    Tform_find window{pv::ItemHost{}};
    window.setup(Tform_find::kSearch);
    window.show();
    close(&window);
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

const DialogCase kDialogs[] = {
    {"About", "Image_b1", "Image_b2", "Label_b", runAbout},
    {"Directp", "Image_b1", "Image_b2", "Label_b", runDirectp},
    {"EditpassCancel", "Image_b3", "Image_b4", "Label_b1", runEditpass},
    {"MarkormemoCancel", "Image_b3", "Image_b4", "Label_b2", runMarkormemo},
    {"FindCancel", "Image_b5", "Image_b6", "Label_b2", runFind},
};

class DialogClose : public ::testing::TestWithParam<std::tuple<DialogCase, Way>> {};

TEST_P(DialogClose, EveryWayClosesTheWindow) {
    const auto& [dialog, way] = GetParam();
    dialog.run([&](QWidget* window) {
        auto control = [&](const char* name) {
            auto* found = window->findChild<QWidget*>(QString::fromLatin1(name));
            EXPECT_NE(found, nullptr) << name;
            return found;
        };
        QWidget* hover = control(dialog.hover);
        QWidget* picture = control(dialog.picture);
        QWidget* caption = control(dialog.caption);
        QWidget* closeBox = control("Image4");
        if (hover && picture && caption && closeBox) {
            switch (way) {
                case Way::picture:
                    wstest::hover(hover);
                    EXPECT_TRUE(picture->isVisible());
                    wstest::click(picture);
                    break;
                case Way::caption:
                    wstest::click(caption);
                    break;
                case Way::closeBox:
                    wstest::click(closeBox);
                    break;
                case Way::escape:
                    QTest::keyClick(window, Qt::Key_Escape);
                    break;
                case Way::system:
                    window->close();
                    break;
            }
        }
        if (window->isVisible()) {
            ADD_FAILURE() << wayName(way) << " left the window open";
            window->close();  // a modal window must not keep the test waiting
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Table, DialogClose,
                         ::testing::Combine(::testing::ValuesIn(kDialogs),
                                            ::testing::Values(Way::picture, Way::caption,
                                                              Way::closeBox, Way::escape,
                                                              Way::system)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    wayName(std::get<1>(info.param));
                         });

}  // namespace
