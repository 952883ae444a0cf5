/*
 * Asks for a password up to maxTries times and compares each entry's digest with the expected one.
 * PlsInputPassword runs the loop, prompt picks the text for the try, and askOnce gets one entry
 * from the test hook or from Qt's input dialog.
 */
#include "KInputPasswordDialog.h"
#include "KModal.h"
#include "KProgress.h"
#include "MD5.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QLineEdit>

#include <optional>

namespace {
// The macro only marks the text for translation; translated() looks it up at run time under the
// same context name, which has to match.
const char *const kTitle = QT_TRANSLATE_NOOP("KInputPasswordDialog", "Password");
const char *const kFirstPrompt = QT_TRANSLATE_NOOP("KInputPasswordDialog", "Please input the password:");
const char *const kRetryPrompt =
    QT_TRANSLATE_NOOP("KInputPasswordDialog", "The password was wrong. Please input it again (try %1 of %2):");

QString translated(const char *text)
{
    return QCoreApplication::translate("KInputPasswordDialog", text);
}

// The password entered; nothing when the prompt was cancelled.
std::optional<QString> askOnce(QWidget *parent, const QString &title, const QString &prompt)
{
    QVariant answer;
    if (KModal::takeTestAnswer({KModal::Kind::Password, title, prompt, {}}, &answer)) {
        // Cancel is kept apart from an empty password, which counts as a try like other entries.
        if (answer.isNull())
            return std::nullopt;
        return answer.toString();
    }

    bool accepted = false;
    const QString password = QInputDialog::getText(parent, title, prompt, QLineEdit::Password, QString(), &accepted);
    if (!accepted)
        return std::nullopt;
    return password;
}
}

bool KInputPasswordDialog::matchesDigest(const QString &password, const QString &passwordDigest)
{
    return md5Matches(password, passwordDigest);
}

QString KInputPasswordDialog::prompt(int attempt)
{
    if (attempt <= 1)
        return translated(kFirstPrompt);
    // The second try reads "(try 2 of 3)".
    return translated(kRetryPrompt).arg(attempt).arg(maxTries);
}

bool KInputPasswordDialog::PlsInputPassword(QWidget *parent, const QString &passwordDigest)
{
    const QString title = translated(kTitle);
    const KProgress::ModalPause pause;
    for (int attempt = 1; attempt <= maxTries; ++attempt) {
        const std::optional<QString> password = askOnce(parent, title, prompt(attempt));
        // Cancel ends the whole prompt at once, whatever tries are left.
        if (!password)
            return false;
        if (matchesDigest(*password, passwordDigest))
            return true;
    }
    return false;
}
