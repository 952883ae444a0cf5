// Imports a 10,000-row Excel list (an ".xlsx" with shared strings) into a
// 50,000-row scheme table with KExcelHelper and KExcelImport, and has the
// sqlite3 shell apply the same values to a copy of the same file with one
// UPDATE ... FROM a temporary table.
#include "BenchSupport.h"
#include "KExcelHelper.h"
#include "KExcelImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace {

// Writes one table file and one workbook into a temporary folder, then times two ways of putting
// the workbook's values into the table. listRows feeds both the workbook and the peer's SQL, so
// the two sides apply identical values. A timed run starts by replacing its working file with a
// copy of the untouched table, because a second run on an updated file would meet prices already
// changed. Our side must report the expected row count before the peer is run at all.
constexpr int kTableRows = 50000;
// Times five this must not exceed kTableRows, or keys at the end of the list would have no row to
// match. Now the last key is 9999 * 5 = 49995, and the table ends at 49999.
constexpr int kListRows = 10000;

QString code(int i)
{
    // Pads with zeros to six digits, so code(45) is "P000045". The table and the list both build
    // their keys here, which is what makes them match.
    return QStringLiteral("P%1").arg(i, 6, 10, QLatin1Char('0'));
}

// The list: every fifth product code of the table with a value of its own.
QList<QPair<QString, QString>> listRows()
{
    QList<QPair<QString, QString>> rows;
    // Row 3 becomes "P000015" with "value 3". The keys are distinct, as the primary key in the
    // peer's temporary table requires.
    for (int i = 0; i < kListRows; ++i)
        rows.append({code(i * 5), QStringLiteral("value %1").arg(i)});
    return rows;
}

bool writeTable(const QString &path)
{
    bool ok = false;
    {
        // The connection and its query live in an inner block so that both are destroyed before
        // removeDatabase. Qt warns about a connection still in use if a handle or query outlives
        // that call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        db.setDatabaseName(path);
        // One transaction spans all the inserts. Without it SQLite would commit after each of the
        // 50,000 rows, and the setup would take far longer.
        ok = db.open() && db.transaction();
        QSqlQuery query(db);
        ok = ok && query.exec(QStringLiteral("create table __product_idx (product_code text, name text, price text, "
                                             "is_not_for_sale integer)"));
        // The price starts as 'old', which differs from every "value N" in the list, so a matched
        // row really changes.
        ok = ok && query.prepare(QStringLiteral("insert into __product_idx values (?, ?, 'old', 0)"));
        // The loop ends at the first failed insert. The commit below is then skipped, and the
        // function returns false.
        for (int i = 0; ok && i < kTableRows; ++i) {
            query.bindValue(0, code(i));
            query.bindValue(1, QStringLiteral("product %1").arg(i));
            ok = query.exec();
        }
        ok = ok && db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    return ok;
}

QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

bool writeWorkbook(const QString &path)
{
    QByteArray strings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    // Shared-string number of the current row's first cell. It advances by two per row, since a
    // row adds its code and then its value to the string table.
    int index = 0;
    const QList<QPair<QString, QString>> rows = listRows();
    for (int row = 0; row < rows.size(); ++row) {
        strings += "<si><t>" + escaped(rows.at(row).first) + "</t></si><si><t>" + escaped(rows.at(row).second) + "</t></si>";
        const QByteArray number = QByteArray::number(row + 1);
        // A cell of type "s" holds a position in the shared strings instead of text. The third row
        // has index 4, so A3 holds 4 and B3 holds 5.
        sheet += "<row r=\"" + number + "\"><c r=\"A" + number + "\" t=\"s\"><v>" + QByteArray::number(index)
                 + "</v></c><c r=\"B" + number + "\" t=\"s\"><v>" + QByteArray::number(index + 1) + "</v></c></row>";
        index += 2;
    }
    strings += "</sst>";
    sheet += "</sheetData></worksheet>";
    // A reader follows these parts by their relationships: the package leads to the workbook,
    // whose rId1 leads to the sheet and rId2 to the shared strings. Renaming a part means changing
    // its target too.
    const QList<QPair<QString, QByteArray>> entries = {
        {QStringLiteral("[Content_Types].xml"), "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {QStringLiteral("_rels/.rels"),
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {QStringLiteral("xl/workbook.xml"),
         "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet name=\"List\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {QStringLiteral("xl/sharedStrings.xml"), strings},
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}};
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    bool ok = true;
    for (const auto &entry : entries) {
        QuaZipFile file(&zip);
        // After one failure, ok stops further entries from being opened or written. A short write
        // counts as a failure because the byte count must equal the entry's size.
        ok = ok && file.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.first)) && file.write(entry.second) == entry.second.size();
        file.close();
    }
    // Closing writes the zip's central directory, without which the workbook could not be opened.
    zip.close();
    return ok;
}

QByteArray peerScript()
{
    // The primary key gives the update an index to look codes up by. The values go between quotes
    // unescaped, which works because listRows produces no quote characters.
    QByteArray script = "begin;\ncreate temp table list (k text primary key, v text);\n";
    for (const auto &row : listRows())
        script += "insert into list values ('" + row.first.toUtf8() + "','" + row.second.toUtf8() + "');\n";
    script += "update __product_idx set price = list.v from list where __product_idx.product_code = list.k;\ncommit;\n";
    return script;
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QTemporaryDir work;
    const QString table = work.filePath(QStringLiteral("table.db3"));
    const QString workbook = work.filePath(QStringLiteral("list.xlsx"));
    if (!writeTable(table) || !writeWorkbook(workbook)) {
        err << "bench_import: cannot write the data\n";
        return 1;
    }
    const QString ours = work.filePath(QStringLiteral("ours.db3"));
    const QString peer = work.filePath(QStringLiteral("peer.db3"));

    int written = 0;
    const double oursSeconds = BenchSupport::seconds([&]() {
        // QFile::copy does not overwrite an existing file, so without this removal later runs
        // would keep the already updated copy.
        QFile::remove(ours);
        QFile::copy(table, ours);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ours"));
            db.setDatabaseName(ours);
            db.open();
            KExcelHelper helper(workbook);
            helper.setColumnLimit(2);
            const QHash<QString, QString> list = KExcelImport::readList(helper.sheet(1));
            helper.close(true);
            KExcelImport import(db, QStringLiteral("__product_idx"), QString(), 0, 2);
            import.apply(list);
            written = import.written();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("ours"));
    }, 3);
    // A list key matches exactly one table row, so a complete import writes kListRows rows. The
    // count checked is that of the last run.
    if (written != kListRows) {
        err << "bench_import: wrote " << written << " rows instead of " << kListRows << "\n";
        return 1;
    }

    const QByteArray script = peerScript();
    // Negative means that no peer run has succeeded yet, and it stays so if all three fail.
    double peerSeconds = -1;
    for (int run = 0; run < 3; ++run) {
        QFile::remove(peer);
        QFile::copy(table, peer);
        const double seconds = BenchSupport::commandSeconds(QStringLiteral("sqlite3"), {peer}, script);
        // Keeps the fastest successful run: times of 0.30, -1 and 0.25 leave 0.25.
        if (seconds >= 0 && (peerSeconds < 0 || seconds < peerSeconds))
            peerSeconds = seconds;
    }
    BenchSupport::report(QStringLiteral("import_10k_list_into_50k_rows"), oursSeconds, peerSeconds, 10.0);
    return 0;
}
