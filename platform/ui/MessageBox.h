// The Win32-shaped message box: MessageBox(text, caption, type) with the MB_ style flags and the
// ID answer codes, shown through the process's message service (platform/ui/MessageService.h).
#pragma once

#include "platform/ui/MessageService.h"

#include <string>

// Buttons (MB_TYPEMASK).
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_TYPEMASK = 0xF;

// Icons (MB_ICONMASK).
inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
inline constexpr unsigned MB_ICONERROR = MB_ICONHAND;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr unsigned MB_ICONASTERISK = 0x40;
inline constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr unsigned MB_ICONMASK = 0xF0;

// Default button (MB_DEFMASK).
inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_DEFMASK = 0xF00;

// Modality (MB_MODEMASK).
inline constexpr unsigned MB_APPLMODAL = 0x0000;
inline constexpr unsigned MB_SYSTEMMODAL = 0x1000;
inline constexpr unsigned MB_TASKMODAL = 0x2000;
inline constexpr unsigned MB_MODEMASK = 0x3000;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

namespace ui {

// The question that MessageBox shows for a text, a caption and MB_ flags. Flags it does not
// know (MB_TOPMOST, MB_SETFOREGROUND, ...) are ignored; an unknown icon shows none.
// Throws std::invalid_argument for a button code beyond MB_RETRYCANCEL.
Question questionFromStyle(const std::string& text, const std::string& caption, unsigned type);

} // namespace ui

// Shows the box and returns the IDOK..IDNO code of the button chosen; 0 for a button code
// beyond MB_RETRYCANCEL (nothing is shown), as Windows fails such a call.
int MessageBox(const std::string& text, const std::string& caption, unsigned type);

// A notice with the OK button alone and no caption, as a bare MsgBox shows it.
void MsgBox(const std::string& text);
