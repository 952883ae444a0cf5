#pragma once

#include "KExcelCellText.h"
#include "KExcelSheet.h"
#include "KProgressCallback.h"

#include <QCoreApplication>
#include <QHash>
#include <QString>
#include <QVector>

#include <quazip/quazip.h>

#include <memory>

class KSheetCells;
class KXlsxPart;
class QXmlStreamReader;

// Reads one sheet of an ".xlsx" workbook (Office Open XML), streaming each
// part of the zip through QXmlStreamReader instead of building documents.
// What a workbook unpacks to and the texts it keeps are bounded: a workbook
// beyond the bounds is refused as too large instead of exhausting memory.
class KXlsxReader
{
    Q_DECLARE_TR_FUNCTIONS(KXlsxReader)

public:
    KXlsxReader(const QString &path, int columnLimit, KProgressCallback progress);
    ~KXlsxReader();

    // Sheet number index (from 1) in workbook order, or null with lastError().
    std::unique_ptr<KExcelSheet> readSheet(int index);
    QString lastError() const { return m_error; }
    bool wasCanceled() const { return m_canceled; }

private:
    struct Relationship
    {
        QString type;
        QString target;
    };

    bool fail(const QString &reason);
    QString tooLarge(const QString &why) const;
    qint64 partLimit() const;
    // Counts what a part unpacked to; false when it went past its limit.
    bool chargePart(const KXlsxPart &file, const QString &part);
    QString officeDocumentPart();
    QHash<QString, Relationship> relationshipsOf(const QString &part);
    QString relationshipTarget(const QHash<QString, Relationship> &relationships, const QString &typeSuffix) const;
    bool readWorkbook(const QString &part, int index, QString *sheetId);
    bool readSharedStrings(const QString &part);
    bool readStyles(const QString &part);
    bool readCells(const QString &part, KSheetCells &cells);
    QString cellText(const QString &type, int style, const QString &value, const QString &inlineText) const;
    QString sharedString(int index) const;
    bool xmlFailed(const QXmlStreamReader &xml, const QString &part);

    QString m_path;
    int m_columnLimit;
    KProgressCallback m_progress;
    QString m_error;
    bool m_canceled = false;
    QuaZip m_zip;
    qint64 m_unpackBudget;

    bool m_date1904 = false;
    QString m_sharedText;
    QVector<int> m_sharedStart;
    QVector<KExcelCellText::NumberKind> m_styleKinds;
};
