#pragma once
// The numbers callers hand to the shared dialog routines. The message-box styles
// and answers keep the values of the Windows message box, so they read the same
// wherever they are recorded (the answers seam, the tests).

namespace pv {

// Styles of messbox.
inline constexpr int kMessError = 16;             // OK, error icon
inline constexpr int kMessInformation = 64;       // OK, information icon
inline constexpr int kMessQuestion = 292;         // Yes and No, question icon, No first
inline constexpr int kMessQuestionYesFirst = 36;  // Yes and No, question icon, Yes first

// Modes of editPassword.
inline constexpr int kPasswordTwice = 1;  // password and confirmation: new container, new password
inline constexpr int kPasswordOnce = 2;   // one entry: open, unlock from the tray

// Modes of showMessageWindow, the wait note.
inline constexpr int kWaitOneSecond = 0;  // modal, closes itself after 1000 ms
inline constexpr int kWaitShow = 1;       // shown until the next kWaitClose
inline constexpr int kWaitClose = 2;      // closes the note of the last kWaitShow

}  // namespace pv
