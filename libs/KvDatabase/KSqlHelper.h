#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Builds an insert statement for one row. Column names are bracketed and the
// values are written as literals that read back the same and cannot change
// the statement.
class KSqlHelper
{
public:
    explicit KSqlHelper(const QString &unused = QString());

    void addParameter(const QString &column, bool value);
    void addParameter(const QString &column, int value);
    void addParameter(const QString &column, double value);
    void addParameter(const QString &column, const QString &value);
    void addParameter(const QString &column, const char *value) = delete;
    void addNull(const QString &column);

    QString getInsertRecordSql(const QString &table) const;

    static QString textLiteral(const QString &value);
    static QString doubleLiteral(double value);

private:
    QList<QPair<QString, QString>> m_columns;
};
