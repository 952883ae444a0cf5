/*
 * Turns a JSON table list into checked table entries and answers lookups on them. Loading goes
 * from raw bytes to a JSON object to its entry array, and a stage that fails returns through
 * failure() with its own reason. load() hands the array to fromEntries(), so a list that came from
 * elsewhere passes the same checks. The result starts as a failure and turns to success after the
 * last entry has passed. Lookups scan the tables in the order of the list, so the first match
 * wins.
 */
#include "KOemConfig.h"

#include "KvNames.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

// A missing key gives an undefined value, which is no bool and so reads as false; so do the number
// 1 and the text "true".
bool flag(const QJsonObject &entry, const QString &key)
{
    const QJsonValue value = entry.value(key);
    return value.isBool() && value.toBool();
}

// A whole JSON number; 0 for anything else.
int columnNumber(const QJsonObject &settings, const QString &key)
{
    const QJsonValue value = settings.value(key);
    const double number = value.toDouble();
    // 3.0 equals its cast and passes as 3; 2.5 is cast to 2, differs and gives 0. Two unusable
    // numbers both become 0, and importsFromExcel() then refuses the pair because they are equal.
    if (!value.isDouble() || number != static_cast<int>(number))
        return 0;
    return static_cast<int>(number);
}

// An unknown or missing type ends as read-only, so a misspelt rule locks the column instead of
// opening it.
KColumnEdit editOf(const QJsonObject &rule)
{
    const QString type = rule.value(KvNames::configColumnType()).toString();
    if (type == KvNames::configCheckBoxType())
        return KColumnEdit::CheckBox;
    if (type == KvNames::configTextType())
        return KColumnEdit::Text;
    return KColumnEdit::ReadOnly;
}

}

bool KTableConfig::isProductTable() const
{
    // The lower-cased name is compared, so the letter case used in the configuration does not
    // matter.
    const QString table = schemeTableName();
    return table == KvNames::seriesTable() || table == KvNames::productTable();
}

QStringList KTableConfig::columnsToCopy() const
{
    // Column names listed for any other table are dropped here, because an empty list stands for
    // all columns.
    return isProductTable() ? columnNames : QStringList();
}

KColumnEdit KTableConfig::columnEdit(const QString &field) const
{
    // With a single rule, for field A, field B is read-only; with no rule at all both are text.
    // Field names are matched with case.
    if (columnRules.isEmpty())
        return KColumnEdit::Text;
    return columnRules.value(field, KColumnEdit::ReadOnly);
}

KTableConfig KTableConfig::fromJson(const QJsonObject &entry)
{
    KTableConfig table;
    table.catalog = entry.value(KvNames::configCatalog()).toString();
    table.tableName = entry.value(KvNames::configTableName()).toString();
    // A missing or non-array value converts to an empty array, so the loop does not run.
    for (const QJsonValue &name : entry.value(KvNames::configColumnNames()).toArray())
        table.columnNames.append(name.toString());
    const QJsonObject rules = entry.value(KvNames::configColumnRules()).toObject();
    for (auto rule = rules.begin(); rule != rules.end(); ++rule) {
        // A rule that is not an object is an empty rule: the column is read-only.
        table.columnRules.insert(rule.key(), editOf(rule.value().toObject()));
    }
    table.allowAdd = flag(entry, KvNames::configAllowAdd());
    table.allowDelete = flag(entry, KvNames::configAllowDelete());
    table.allowImport = flag(entry, KvNames::configAllowImport());
    table.allowImportOldJson = flag(entry, KvNames::configAllowImportOldJson());
    table.allowSetAllSales = flag(entry, KvNames::configAllowSetAllSales());
    const QJsonObject import = entry.value(KvNames::configImportColumns()).toObject();
    // Kept apart from the two numbers, because 0 is also a valid column number and cannot mark a
    // missing setting.
    table.hasImportColumns = !import.isEmpty();
    table.importKeyColumn = columnNumber(import, KvNames::configImportKeyColumn());
    table.importValueColumn = columnNumber(import, KvNames::configImportValueColumn());
    return table;
}

KOemConfig::KOemConfig()
    : m_result(KResult::failure(tr("Reading the table configuration"), QString(), tr("it was not read")))
{
}

KOemConfig KOemConfig::failure(const QString &path, const QString &reason)
{
    // A fresh object is returned, so tables that fromEntries() had already appended to its own
    // object are not handed out with the failure.
    KOemConfig config;
    config.m_result = KResult::failure(tr("Reading the table configuration"), QDir::toNativeSeparators(path), reason);
    return config;
}

KOemConfig KOemConfig::load(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return failure(path, tr("the file is missing"));
    if (!file.open(QIODevice::ReadOnly))
        return failure(path, tr("the file cannot be read: %1").arg(file.errorString()));
    const QByteArray text = file.readAll();
    // Tested before parsing, so that a file of nothing but white space is reported as empty and
    // not as a syntax error.
    if (text.trimmed().isEmpty())
        return failure(path, tr("the file is empty"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return failure(path, tr("the file is not valid JSON: %1 at character %2")
                                 .arg(parseError.errorString())
                                 .arg(parseError.offset));
    if (!document.isObject())
        return failure(path, tr("the file does not hold a JSON object"));
    const QJsonValue entries = document.object().value(KvNames::configEntries());
    // A missing key is undefined and fails this test too, so it gets the same message as a value
    // of the wrong type.
    if (!entries.isArray())
        return failure(path, tr("the file has no table list \"%1\"").arg(KvNames::configEntries()));
    return fromEntries(entries.toArray(), path);
}

// path is used for the failure messages alone; nothing is read from it here.
KOemConfig KOemConfig::fromEntries(const QJsonArray &entries, const QString &path)
{
    if (entries.isEmpty())
        return failure(path, tr("its table list \"%1\" names no table").arg(KvNames::configEntries()));
    KOemConfig config;
    for (int i = 0; i < entries.size(); ++i) {
        // Messages count entries from 1: the entry at index 0 is reported as entry 1.
        if (!entries.at(i).isObject())
            return failure(path, tr("entry %1 of the table list is not a JSON object").arg(i + 1));
        const KTableConfig table = KTableConfig::fromJson(entries.at(i).toObject());
        // The lookups compare table names, so an entry without one is refused; the message adds
        // the catalog, if there is one, to help find the entry.
        if (table.tableName.isEmpty()) {
            return failure(path, table.catalog.isEmpty()
                                     ? tr("entry %1 of the table list has no \"%2\"").arg(i + 1).arg(KvNames::configTableName())
                                     : tr("entry %1 of the table list (\"%2\") has no \"%3\"")
                                           .arg(i + 1)
                                           .arg(table.catalog, KvNames::configTableName()));
        }
        config.m_tables.append(table);
    }
    config.m_result = KResult::success();
    return config;
}

// The pointer refers into this object's own list, so it must not be used after the configuration
// is destroyed or assigned anew.
const KTableConfig *KOemConfig::find(const QString &catalog) const
{
    // An empty catalog marks a table that is not listed; without this test an empty search text
    // would return the first such table.
    if (catalog.isEmpty())
        return nullptr;
    for (const KTableConfig &table : m_tables) {
        if (table.catalog == catalog)
            return &table;
    }
    return nullptr;
}

bool KOemConfig::isConfigured(const QString &tableName) const
{
    for (const KTableConfig &table : m_tables) {
        if (table.tableName.compare(tableName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString KOemConfig::displayName(const QString &tableName) const
{
    for (const KTableConfig &table : m_tables) {
        // Entries without a catalog are passed over, so a later entry for the same table can still
        // supply the name.
        if (!table.catalog.isEmpty() && table.tableName.compare(tableName, Qt::CaseInsensitive) == 0)
            return table.catalog;
    }
    return tableName;
}
