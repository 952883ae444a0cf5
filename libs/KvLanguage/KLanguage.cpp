#include "KLanguage.h"

#include <QCoreApplication>

QString TranslateString(const QString &source)
{
    if (source.isEmpty())
        return source;
    const QByteArray utf8 = source.toUtf8();
    return QCoreApplication::translate("KvLanguage", utf8.constData());
}
