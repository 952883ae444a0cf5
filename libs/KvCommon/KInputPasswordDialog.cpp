/*
 * Asks once for a password and compares its MD5 digest with an expected one. The answer comes from
 * the test hook when that is enabled, otherwise from Qt's input dialog, and both ways end in
 * matchesDigest.
 */
#include "KInputPasswordDialog.h"
#include "KModal.h"
#include "KProgress.h"
#include "MD5.h"

#include <QInputDialog>
#include <QLineEdit>

namespace {
const char *const kTitle = "Password";
const char *const kPrompt = "Please input the password:";
}

bool KInputPasswordDialog::matchesDigest(const QString &password, const QString &passwordDigest)
{
    const QString digest = QString::fromStdString(MD5(password.toStdString()).md5());
    // An empty digest matches no password. Spaces around the digest and the case of its hex
    // letters do not matter.
    return !passwordDigest.isEmpty() && digest.compare(passwordDigest.trimmed(), Qt::CaseInsensitive) == 0;
}

bool KInputPasswordDialog::PlsInputPassword(QWidget *parent, const QString &passwordDigest)
{
    const QString title = QString::fromLatin1(kTitle);
    const QString prompt = QString::fromLatin1(kPrompt);
    const KProgress::ModalPause pause;
    QVariant answer;
    // A null answer stands for Cancel, so it fails before any comparison.
    if (KModal::takeTestAnswer({KModal::Kind::Password, title, prompt, {}}, &answer))
        return !answer.isNull() && matchesDigest(answer.toString(), passwordDigest);

    bool accepted = false;
    const QString password = QInputDialog::getText(parent, title, prompt, QLineEdit::Password, QString(), &accepted);
    return accepted && matchesDigest(password, passwordDigest);
}
