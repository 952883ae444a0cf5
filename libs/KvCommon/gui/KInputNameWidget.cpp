/*
 * Builds a dialog with one labelled text field and OK and Cancel buttons. exec either takes a
 * queued test answer or runs the real dialog, and in both cases copies the text into inputText
 * only on acceptance. After Cancel, inputText keeps what it held before, so callers have to check
 * the result code.
 */
#include "KInputNameWidget.h"
#include "KModal.h"
#include "KProgress.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

KInputNameWidget::KInputNameWidget(const QString &initialText, const QString &title, const QString &prompt,
                                   QWidget *parent)
    : QDialog(parent)
    , m_prompt(prompt)
    , m_edit(new QLineEdit(initialText, this))
{
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->addRow(prompt, m_edit);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(360, sizeHint().height());
}

int KInputNameWidget::exec()
{
    const KProgress::ModalPause pause;
    QVariant answer;
    if (KModal::takeTestAnswer({KModal::Kind::Input, windowTitle(), m_prompt, {}, m_edit->text()}, &answer)) {
        if (answer.isNull()) {
            // QDialog::exec does not run on this path, so the result code is set by hand for
            // result() to return.
            setResult(Rejected);
        } else {
            inputText = answer.toString();
            setResult(Accepted);
        }
        return result();
    }
    const int code = QDialog::exec();
    if (code == Accepted)
        inputText = m_edit->text();
    return code;
}
