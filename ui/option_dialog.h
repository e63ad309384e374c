#pragma once

#include <QString>

#include <string>

class QCheckBox;
class QDialog;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace halvion {

// Pieces the option dialogs share (radio control, the skimmer feed, reports to PSK
// Reporter): an on/off box above the fields it governs, a message line, Ok and Cancel;
// and the red problem line the results window's pages show too.

// A line that wraps and is always plain text: the user's own entries and servers' replies
// are shown in such lines, and must never be read as markup.
QLabel *plainTextLine(const QString &objectName, QWidget *parent);

// A one-line entry with a hint shown while it is empty.
QLineEdit *optionField(const QString &objectName, const QString &placeholder, int maxLength, QWidget *parent);

// A line for a problem with a file or a setting: plain text, wrapping, in red, hidden
// until showOptionMessage() has something to say in it.
QLabel *problemLine(const QString &objectName, QWidget *parent);

// Ok (the default button) and Cancel at the right of a row of their own.
QHBoxLayout *okCancelRow(QWidget *parent, QPushButton *&ok, QPushButton *&cancel);

// The dialog's whole layout from the top: the box, a note on what turning it on does, the
// fields, the message line, then Ok and Cancel at the foot.
void layOutOptionDialog(QDialog *dialog, QCheckBox *on, QLabel *note, QFormLayout *fields, QLabel *message,
                        QHBoxLayout *buttons);

// Shows text in the message line, in red for a problem. A line that stands alone is
// hidden while it has nothing to say; one beside a button keeps its place.
void showOptionMessage(QLabel *line, const QString &text, bool problem, bool hideWhenEmpty = true);

// What the message line says when Ok is refused.
QString nothingSaved(const std::string &problem);

} // namespace halvion
