#pragma once

#include <QDialog>

class QLineEdit;

// One-line input dialog: the field's initial text, the window title and the prompt.
class KInputNameWidget : public QDialog
{
    Q_OBJECT
public:
    KInputNameWidget(const QString &initialText, const QString &title, const QString &prompt,
                     QWidget *parent = nullptr);

    int exec() override;

    // The text entered, set when the dialog is accepted.
    QString inputText;

private:
    QString m_prompt;
    QLineEdit *m_edit;
};
