#include "option_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvion {

QLabel *plainTextLine(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *problemLine(const QString &objectName, QWidget *parent)
{
    QLabel *line = plainTextLine(objectName, parent);
    showOptionMessage(line, QString(), true);
    return line;
}

QLineEdit *optionField(const QString &objectName, const QString &placeholder, int maxLength, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(placeholder);
    if (maxLength > 0)
        field->setMaxLength(maxLength);
    return field;
}

QHBoxLayout *okCancelRow(QWidget *parent, QPushButton *&ok, QPushButton *&cancel)
{
    ok = new QPushButton(QStringLiteral("Ok"), parent);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Cancel"), parent);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

void layOutOptionDialog(QDialog *dialog, QCheckBox *on, QLabel *note, QFormLayout *fields, QLabel *message,
                        QHBoxLayout *buttons)
{
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(on);
    layout->addWidget(note);
    layout->addLayout(fields);
    layout->addWidget(message);
    layout->addStretch(1);
    layout->addLayout(buttons);
}

void showOptionMessage(QLabel *line, const QString &text, bool problem, bool hideWhenEmpty)
{
    line->setText(text);
    if (hideWhenEmpty)
        line->setVisible(!text.isEmpty());
    line->setStyleSheet(problem ? QStringLiteral("color: #b00000;") : QString());
}

QString nothingSaved(const std::string &problem)
{
    return QString::fromStdString(problem) + QStringLiteral(" Nothing was saved.");
}

} // namespace halvion
