#pragma once

#include <QString>

class QWidget;

class KInputPasswordDialog
{
public:
    // How often a wrong password may be entered before the prompt gives up.
    static const int maxTries = 3;

    // Asks for the password; true when the MD5 digest of what was entered
    // equals passwordDigest (hex, any letter case). After a wrong password
    // the prompt says so and asks again, up to maxTries in all. Cancel, or
    // the last try wrong, gives false.
    static bool PlsInputPassword(QWidget *parent, const QString &passwordDigest);

    static bool matchesDigest(const QString &password, const QString &passwordDigest);

    // The prompt's text for the given try (1 to maxTries).
    static QString prompt(int attempt);
};
