#pragma once

#include <QString>

class QWidget;

class KInputPasswordDialog
{
public:
    // Asks for the password; true when the MD5 digest of what was entered
    // equals passwordDigest (hex, any letter case). Cancel or a wrong
    // password give false.
    static bool PlsInputPassword(QWidget *parent, const QString &passwordDigest);

    static bool matchesDigest(const QString &password, const QString &passwordDigest);
};
