#pragma once
// The application and the settings file shared by the window tests, and small
// helpers to drive the widgets.

#include <QPoint>
#include <QString>

#include <functional>

class QUrl;
class QWebEngineView;
class QWidget;

namespace wstest {

// Path of the scratch settings file; its section "interface" holds the texts
// listed in workspace_env.cpp.
QString settingsFile();

// Runs action on the next modal dialog as soon as it is shown (the call that
// shows it blocks meanwhile). Fails the test when none appears.
void onModal(std::function<void(QWidget*)> action);

// Types text into widget key by key; characters without a key of their own
// arrive as the text of a key event, as an input method gives them.
void type(QWidget* widget, const QString& text);

// A mouse move over widget, as the pointer gives it.
void hover(QWidget* widget);

// Press and release of the left button on widget; release at releaseAt (in the
// widget's coordinates at press time), its centre when not given.
void click(QWidget* widget);
void pressAndRelease(QWidget* widget, QPoint releaseAt);

// Waits until browser has taken url as its address (a load starts a moment
// after it is asked for); false when it never does.
bool waitForUrl(QWebEngineView* browser, const QUrl& url);

}  // namespace wstest
