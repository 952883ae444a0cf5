#pragma once

#include <QString>

// A brand's folder in the bucket, "DRAV_" + brand, and the keys of the
// brand's objects: the folder's name, "/", and a bare object name.
class KBrandFolder
{
public:
    explicit KBrandFolder(const QString &brand)
        : m_brand(brand)
    {
    }

    // The start that every brand folder's name shares.
    static QString prefix() { return QStringLiteral("DRAV_"); }

    QString brand() const { return m_brand; }
    // Never ends in "/".
    QString name() const { return prefix() + m_brand; }
    QString key(const QString &objectName) const { return name() + QLatin1Char('/') + objectName; }

private:
    QString m_brand;
};
