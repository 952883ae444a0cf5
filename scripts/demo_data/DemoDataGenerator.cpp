/*
 * Builds a demo data folder in a fixed chain of steps that stops at the first failure and keeps
 * its error text. The SQLite master comes first, filled by formulas on the row index, so equal
 * options give equal rows. The schemes are copied from that master, while the configuration,
 * pictures and import files agree with it only by using the same table names, ids, codes and
 * picture names. The splash images and the upgrade example depend on none of this. A change to a
 * naming or numbering formula has to be followed through the other steps.
 */
#include "DemoDataGenerator.h"

#include "KCopyDbHelper.h"
#include "KDatabase.h"
#include "KWriteTransaction.h"
#include "KvNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace {

// The configuration lists these columns and writeSchemes() passes the same list to the table copy.
// The bmp column of the master is in neither this list nor the next one.
const QStringList kSeriesColumns = {QStringLiteral("id_series"), QStringLiteral("product_type"),
                                    QStringLiteral("table_name"), QStringLiteral("series_name"),
                                    QStringLiteral("is_not_for_sale"), QStringLiteral("category")};
const QStringList kProductColumns = {QStringLiteral("product_code"), QStringLiteral("id_series"),
                                     QStringLiteral("product_name"), QStringLiteral("price"),
                                     QStringLiteral("is_not_for_sale"), QStringLiteral("category")};
// Picked by index modulo the size, so the sixth series (index 5) is "R7 compact" again.
const QStringList kCategories = {QStringLiteral("R7 compact"), QStringLiteral("R7 split"), QStringLiteral("Mono"),
                                 QStringLiteral("Duo"), QStringLiteral("Heat pump")};

// Names count from 1: index 0 gives "series_1". The master, the configuration and the schemes take
// their table names from here, which keeps the three in step.
QString seriesTableName(int index)
{
    return QStringLiteral("series_%1").arg(index + 1);
}

// Wraps the index to the number of pictures, so that rows beyond it reuse names: with 60 pictures,
// index 65 gives "pic_0005.bmp". qMax() keeps the modulo from dividing by zero when no pictures
// are asked for.
QString pictureName(int index, int pictures)
{
    return QStringLiteral("pic_%1.bmp").arg(index % qMax(1, pictures), 4, 10, QLatin1Char('0'));
}

QJsonArray toJsonArray(const QStringList &list)
{
    QJsonArray array;
    for (const QString &text : list)
        array.append(text);
    return array;
}

// A column named in both lists ends up as text, since the second insert() replaces the value under
// the same key.
QJsonObject columnRules(const QStringList &boolColumns, const QStringList &stringColumns)
{
    QJsonObject rules;
    for (const QString &column : boolColumns)
        rules.insert(column, QJsonObject{{KvNames::configColumnType(), KvNames::configCheckBoxType()}});
    for (const QString &column : stringColumns)
        rules.insert(column, QJsonObject{{KvNames::configColumnType(), KvNames::configTextType()}});
    return rules;
}

}

DemoDataGenerator::DemoDataGenerator(const DemoDataOptions &options)
    : m_options(options)
{
}

// The constant false lets a step record its error and leave with one "return fail(...)". A later
// call overwrites the text.
bool DemoDataGenerator::fail(const QString &error)
{
    m_error = error;
    return false;
}

// The && chain runs from left to right and skips the rest once a step returns false, so the error
// text stays that of the failed step. writeMaster() has to come before writeSchemes(), which reads
// the master. What earlier steps wrote stays on disk after a failure.
bool DemoDataGenerator::run()
{
    QDir out(m_options.outputFolder);
    // mkpath() creates missing parents, so the output folder itself needs no call of its own, and
    // it returns true for a folder that already exists.
    if (!out.mkpath(KvNames::configFolder()) || !out.mkpath(KvNames::picturesFolder()))
        return fail(QStringLiteral("Cannot create %1").arg(out.absolutePath()));
    const QString masterPath = out.filePath(KvNames::masterFileName());
    const QString configFolder = out.filePath(KvNames::configFolder());
    return writeMaster(masterPath) && writeConfig(QDir(configFolder).filePath(KvNames::oemConfigFileName()))
        && writePictures(out.filePath(KvNames::picturesFolder())) && writeSchemes(masterPath, configFolder)
        && writeBucket(out.filePath(QStringLiteral("bucket")))
        && writeUpgradeExample(out.filePath(QStringLiteral("upgrade_example")))
        && writeImportFiles(out.filePath(QStringLiteral("imports")));
}

// Fills the database in one transaction, which spares SQLite a disk sync for each inserted row.
// The flag ok carries a failure through the loops: each of them tests it, and the commit happens
// only while it is still true.
bool DemoDataGenerator::writeMaster(const QString &path)
{
    // The create statements below have no "if not exists" and would fail on the tables of an
    // earlier run.
    QFile::remove(path);
    const QString connection = QStringLiteral("demo_master");
    bool ok = true;
    {
        // The handle and its queries live in this inner block so that they are destroyed before
        // removeDatabase(), which expects a connection no longer in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (!db.open())
            return fail(db.lastError().text());
        QSqlQuery q(db);
        // Once a statement has failed the later ones are skipped, so the message names the SQL
        // that caused the failure.
        auto run = [&](const QString &sql) {
            if (ok && !q.exec(sql)) {
                ok = fail(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
            }
        };
        KWriteTransaction transaction(db);
        const KResult begun = transaction.begin();
        if (!begun)
            return fail(begun.reason);
        run(QStringLiteral("create table __product_series (id_series integer, product_type integer, table_name text, "
                           "series_name text, is_not_for_sale boolean, category text, bmp text)"));
        run(QStringLiteral("create table __product_idx (product_code text, id_series integer, product_name text, "
                           "price double, is_not_for_sale boolean, category text, bmp text)"));
        // The brackets quote a name that contains a space; the insert into this table needs them
        // too.
        run(QStringLiteral("create table [Price List] (code text, price double, valid_from text)"));
        run(QStringLiteral("create table currency (code text, rate double)"));
        run(QStringLiteral("insert into currency values ('EUR', 1.0), ('USD', 1.08), ('CNY', 7.8)"));

        // A count of 0 still makes one series table, which also keeps the modulo for the products'
        // series id from dividing by zero.
        const int seriesCount = qMax(1, m_options.seriesTables);
        for (int s = 0; s < seriesCount && ok; ++s) {
            const QString table = seriesTableName(s);
            run(QStringLiteral("create table %1 (id integer, model text, capacity double, remark text, "
                               "is_not_for_sale boolean, bmp text, com_bmp text)")
                    .arg(table));
            QSqlQuery series(db);
            // The placeholders are filled by position, so the bind calls must follow the column
            // order of the create statement.
            series.prepare(QStringLiteral("insert into __product_series values (?,?,?,?,?,?,?)"));
            // Ids run up from 2242: series_2 gets 2243 and series_4 gets 2245, the two ids that
            // writeImportFiles() uses.
            series.addBindValue(2242 + s);
            series.addBindValue(s % 3 == 2 ? 1 : 0);
            series.addBindValue(table);
            series.addBindValue(QStringLiteral("Series %1").arg(s + 1));
            // Of the default six series only series_4 (s = 3) is not for sale.
            series.addBindValue(s % 4 == 3);
            series.addBindValue(kCategories.at(s % kCategories.size()));
            series.addBindValue(pictureName(s * 7, m_options.pictures));
            if (!series.exec())
                ok = fail(series.lastError().text());

            QSqlQuery row(db);
            row.prepare(QStringLiteral("insert into %1 values (?,?,?,?,?,?,?)").arg(table));
            // The query is prepared once and reused: after exec() the next addBindValue() starts
            // at the first placeholder again.
            for (int r = 0; r < m_options.rowsPerSeries && ok; ++r) {
                row.addBindValue(r);
                row.addBindValue(QStringLiteral("M-%1-%2").arg(s + 1).arg(r, 3, 10, QLatin1Char('0')));
                row.addBindValue(1.5 + r * 0.25);
                // A null QString is stored as SQL NULL, so the remark is "new" in rows 0, 5, 10
                // and so on, and NULL in the others.
                row.addBindValue(r % 5 == 0 ? QStringLiteral("new") : QString());
                row.addBindValue(false);
                // The two picture columns are empty in different rhythms, which gives each
                // combination. In series_1 with 60 pictures, row 4 has "pic_0004.bmp" and
                // "PIC_0004.BMP", row 1 only the first column, row 0 only the second and row 3
                // neither.
                row.addBindValue(r % 3 == 0 ? QString() : pictureName(s * 11 + r, m_options.pictures));
                // The same picture under another letter case, as real data has it.
                row.addBindValue(r % 4 == 0 ? pictureName(s * 11 + r, m_options.pictures).toUpper() : QString());
                if (!row.exec())
                    ok = fail(row.lastError().text());
            }
        }

        QSqlQuery product(db);
        product.prepare(QStringLiteral("insert into __product_idx values (?,?,?,?,?,?,?)"));
        for (int p = 0; p < m_options.products && ok; ++p) {
            // Six digits with leading zeros: p = 0 gives "P000001". The price rows and both import
            // files refer to products by codes of this form.
            product.addBindValue(QStringLiteral("P%1").arg(p + 1, 6, 10, QLatin1Char('0')));
            // The modulo keeps each product in a series that was written above: with six series, p
            // = 6 is back at 2242.
            product.addBindValue(2242 + p % seriesCount);
            product.addBindValue(QStringLiteral("Product %1").arg(p + 1));
            // Prices run from 99 to 498 and start over after 400 products.
            product.addBindValue(99.0 + p % 400);
            product.addBindValue(p % 10 == 9);
            product.addBindValue(kCategories.at(p % kCategories.size()));
            product.addBindValue(p % 6 == 5 ? QString() : pictureName(p, m_options.pictures));
            if (!product.exec())
                ok = fail(product.lastError().text());
        }
        QSqlQuery price(db);
        price.prepare(QStringLiteral("insert into [Price List] values (?,?,?)"));
        // At most the first 50 products get a price, and fewer products shorten the loop, so each
        // code here also exists in the product table. P000003 (p = 2) gets 122.
        for (int p = 0; p < qMin(50, m_options.products) && ok; ++p) {
            price.addBindValue(QStringLiteral("P%1").arg(p + 1, 6, 10, QLatin1Char('0')));
            price.addBindValue(120.0 + p);
            price.addBindValue(QStringLiteral("2026-01-01"));
            if (!price.exec())
                ok = fail(price.lastError().text());
        }
        // A failed commit has to clear ok as well, or the method would report success for rows
        // that were never stored.
        if (ok) {
            const KResult committed = transaction.commit();
            if (!committed)
                ok = fail(committed.reason);
        }
        // A failed step leaves no half-written master.
        transaction.rollback();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

bool DemoDataGenerator::writeConfig(const QString &path)
{
    QJsonArray entries;
    entries.append(QJsonObject{
        {KvNames::configCatalog(), QStringLiteral("Product series")},
        {KvNames::configTableName(), KvNames::seriesTable()},
        {KvNames::configColumnNames(), toJsonArray(kSeriesColumns)},
        {KvNames::configColumnRules(),
         columnRules({QStringLiteral("is_not_for_sale")}, {QStringLiteral("series_name"), QStringLiteral("category")})},
        {KvNames::configAllowSetAllSales(), true},
        {KvNames::configAllowImportOldJson(), true},
    });
    entries.append(QJsonObject{
        {KvNames::configCatalog(), QStringLiteral("Products")},
        {KvNames::configTableName(), KvNames::productTable()},
        {KvNames::configColumnNames(), toJsonArray(kProductColumns)},
        {KvNames::configColumnRules(),
         columnRules({QStringLiteral("is_not_for_sale")},
                     {QStringLiteral("product_name"), QStringLiteral("price"), QStringLiteral("category")})},
        {KvNames::configAllowImport(), true},
        {KvNames::configAllowImportOldJson(), true},
        {KvNames::configAllowSetAllSales(), true},
        {KvNames::configImportColumns(),
         QJsonObject{{KvNames::configImportKeyColumn(), 0}, {KvNames::configImportValueColumn(), 2}}},
    });
    // With the default six tables the first three get a full entry here and series_4 the bare one
    // below. A count of 0 still gives one entry, matching the one table writeMaster() then makes.
    // With three tables or fewer no bare entry follows.
    const int configuredSeries = qMin(3, qMax(1, m_options.seriesTables));
    for (int s = 0; s < configuredSeries; ++s) {
        entries.append(QJsonObject{
            {KvNames::configCatalog(), QStringLiteral("Series %1").arg(s + 1)},
            {KvNames::configTableName(), seriesTableName(s)},
            {KvNames::configColumnRules(),
             columnRules({QStringLiteral("is_not_for_sale")}, {QStringLiteral("model"), QStringLiteral("remark")})},
            {KvNames::configAllowAdd(), true},
            {KvNames::configAllowDelete(), true},
            {KvNames::configAllowSetAllSales(), true},
        });
    }
    // Configured but not listed: still copied into new schemes.
    if (m_options.seriesTables > configuredSeries)
        entries.append(QJsonObject{{KvNames::configTableName(), seriesTableName(configuredSeries)}});

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    // The result of write() needs no test of its own: QSaveFile remembers a write error, and
    // commit() then returns false and leaves an earlier file in place.
    file.write(QJsonDocument(QJsonObject{{KvNames::configEntries(), entries}}).toJson());
    if (!file.commit())
        return fail(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return true;
}

bool DemoDataGenerator::writePictures(const QString &folder)
{
    for (int i = 0; i < m_options.pictures; ++i) {
        QImage image(96, 72, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            // Format_RGB32 holds one 32-bit QRgb per pixel, which the cast relies on; another
            // format would need other pixel access.
            QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            // The picture number shifts the channels so that pictures differ: picture 1 starts at
            // (37, 59, 91). The modulo wraps sums above 255: in picture 2 the red at x = 95 is 190
            // + 74 = 264, stored as 8.
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb((x * 2 + i * 37) % 256, (y * 3 + i * 59) % 256, (i * 91) % 256);
        }
        // Here i is below the picture count, so the wrap in pictureName() changes nothing and the
        // files get the names that the master's rows refer to.
        const QString path = QDir(folder).filePath(pictureName(i, m_options.pictures));
        if (!image.save(path, "BMP"))
            return fail(QStringLiteral("Cannot write %1").arg(path));
    }
    return true;
}

// Needs the master that writeMaster() has committed and closed. An error ends the method at once,
// while schemes completed before it stay on disk.
bool DemoDataGenerator::writeSchemes(const QString &masterPath, const QString &configFolder)
{
    static const QStringList brands = {QStringLiteral("Acme"), QStringLiteral("Brightline"),
                                       QStringLiteral("Coldstream"), QStringLiteral("Dunmore")};
    KDatabase master;
    if (!master.openSqliteDatabase(masterPath, QString()))
        return fail(master.lastError());
    QStringList tables = {KvNames::seriesTable(), KvNames::productTable()};
    // Covers at most series_1 to series_4, the tables with a full entry in the configuration and
    // the one with a bare entry.
    for (int s = 0; s < qMin(4, m_options.seriesTables); ++s)
        tables.append(seriesTableName(s));
    // A table beyond the configured ones, listed among the further tables.
    tables.append(QStringLiteral("currency"));

    // Capped by the brand names: a request for 10 schemes gives four, and 0 or less gives none.
    for (int b = 0; b < qMin(m_options.schemes, brands.size()); ++b) {
        const QString path = QDir(configFolder).filePath(brands.at(b) + KvNames::schemeEnding());
        // Removes the scheme of an earlier run, so that the copy starts with an empty database.
        QFile::remove(path);
        KDatabase scheme;
        if (!scheme.openSqliteDatabase(path, brands.at(b)))
            return fail(scheme.lastError());
        for (const QString &table : tables) {
            // Only the series and product tables are copied by a column list; the others pass an
            // empty one.
            const QStringList columns = table == KvNames::seriesTable() ? kSeriesColumns
                : table == KvNames::productTable()                         ? kProductColumns
                                                                            : QStringList();
            if (const KResult copied = KCopyDbHelper::copyTableContent(master, scheme, table, columns); !copied)
                return fail(copied.message());
        }
        // Only the first scheme is cut short. The test for more than 0 matters: SQLite reads a
        // negative limit as no limit, and the statement would then empty the table.
        if (b == 0 && m_options.productsMissingFromScheme > 0) {
            // The first arg() fills both places of %1, the second fills %2. A subquery picks the
            // rows because SQLite, as usually built, takes no "order by" or "limit" on the delete
            // itself. With 25, the rows with the 25 highest rowids go.
            const QString drop = QStringLiteral("delete from %1 where rowid in (select rowid from %1 order by rowid desc limit %2)")
                                     .arg(KvNames::productTable())
                                     .arg(m_options.productsMissingFromScheme);
            if (!scheme.exec(drop))
                return fail(scheme.lastError());
        }
    }
    return true;
}

// The object-storage bucket of KvUpgrade's local backend: the splash images,
// three of Acme and one of Brightline. Their versions are uploaded and
// released by scripts/demo_folder.sh with kvupgrade, as an operator would.
bool DemoDataGenerator::writeBucket(const QString &bucketFolder)
{
    QDir bucket(bucketFolder);
    // The number of colours sets the number of images.
    if (!writeSplashImages(bucket, QStringLiteral("DRAV_Acme"),
                           {QColor(30, 90, 160), QColor(200, 120, 30), QColor(40, 140, 80)}))
        return false;
    return writeSplashImages(bucket, QStringLiteral("DRAV_Brightline"), {QColor(120, 50, 140)});
}

// Writes one image per colour. TotalQuantity in Splash.ini is taken from the size of the same
// list, so a colour added by the caller raises both.
bool DemoDataGenerator::writeSplashImages(const QDir &bucket, const QString &brandFolder, const QList<QColor> &colours)
{
    if (!bucket.mkpath(brandFolder))
        return fail(QStringLiteral("Cannot create %1").arg(bucket.filePath(brandFolder)));
    const QDir folder(bucket.filePath(brandFolder));
    const QByteArray count = "[Splash]\nTotalQuantity=" + QByteArray::number(colours.size()) + "\n";
    QSaveFile counter(folder.filePath(QStringLiteral("Splash.ini")));
    // The order of the tests counts: commit() runs only after all bytes were accepted, and it
    // alone puts the file under its final name. A failure before it leaves no partial Splash.ini.
    if (!counter.open(QIODevice::WriteOnly) || counter.write(count) != count.size() || !counter.commit())
        return fail(QStringLiteral("Cannot write %1").arg(counter.fileName()));
    for (int i = 0; i < colours.size(); ++i) {
        QImage image(800, 450, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            // Draws a diagonal gradient: lighter(100) leaves the colour as it is at the top left,
            // and the bottom right gets 100 + (799 + 449) / 12 = 204, about twice as bright.
            for (int x = 0; x < image.width(); ++x)
                line[x] = colours.at(i).lighter(100 + (x + y) / 12).rgb();
        }
        // The first image carries no number, so three colours give Splash.jpg, Splash1.jpg and
        // Splash2.jpg.
        const QString name = i == 0 ? QStringLiteral("Splash.jpg") : QStringLiteral("Splash%1.jpg").arg(i);
        if (!image.save(folder.filePath(name), "JPEG"))
            return fail(QStringLiteral("Cannot write %1").arg(folder.filePath(name)));
    }
    return true;
}

// A folder as the operator would compress it into an upgrade package.
bool DemoDataGenerator::writeUpgradeExample(const QString &folder)
{
    QDir dir(folder);
    // The subfolders must exist before the files are written, since QSaveFile creates no folders.
    // The example folder itself is made on the way.
    if (!dir.mkpath(QStringLiteral("plugins")) || !dir.mkpath(QStringLiteral("translations")))
        return fail(QStringLiteral("Cannot create %1").arg(dir.absolutePath()));
    // The .exe, .dll and .qm files are filler of one repeated letter (256, 64 and 8 KiB) and
    // cannot be run or loaded.
    const QList<QPair<QString, QByteArray>> files = {
        {QStringLiteral("KvSelect.exe"), QByteArray(256 * 1024, 'M')},
        {QStringLiteral("readme.txt"), "Acme selection software, version 1.3.\n"},
        {QStringLiteral("plugins/pricing.dll"), QByteArray(64 * 1024, 'P')},
        {QStringLiteral("translations/zh_CN.qm"), QByteArray(8 * 1024, 'T')},
    };
    for (const auto &file : files) {
        QSaveFile out(dir.filePath(file.first));
        if (!out.open(QIODevice::WriteOnly) || out.write(file.second) != file.second.size() || !out.commit())
            return fail(QStringLiteral("Cannot write %1").arg(out.fileName()));
    }
    // Beside the folder: the notes of its next version, for an upload.
    const QByteArray notes = "Version 1.3: prices of 2027 and two new heat pump series.\n";
    // For a path without a trailing slash dir() is the parent: "out/upgrade_example" puts the
    // notes into "out", so they do not end up in the package.
    QSaveFile notesFile(QFileInfo(folder).dir().filePath(QStringLiteral("release_notes.txt")));
    if (!notesFile.open(QIODevice::WriteOnly) || notesFile.write(notes) != notes.size() || !notesFile.commit())
        return fail(QStringLiteral("Cannot write %1").arg(notesFile.fileName()));
    return true;
}

namespace {

// A workbook of one sheet with text cells, as Excel writes the least of one.
QList<QPair<QString, QByteArray>> workbookParts(const QString &sheetName, const QList<QStringList> &rows)
{
    const QByteArray header = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    // Two strings that are easily swapped: this one is the XML namespace of the .rels parts, the
    // next one begins the relationship types and is the namespace of r:id in the workbook.
    const QByteArray relationships = "http://schemas.openxmlformats.org/package/2006/relationships";
    const QByteArray relationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    QByteArray sheet = header + "<worksheet xmlns=\"" + main + "\"><sheetData>";
    for (int r = 0; r < rows.size(); ++r) {
        sheet += "<row r=\"" + QByteArray::number(r + 1) + "\">";
        for (int c = 0; c < rows.at(r).size(); ++c) {
            // The second cell of the first row becomes "B1". One letter per column limits a row to
            // 26 cells. "inlineStr" keeps the text in the cell, so no shared strings part is
            // needed, and codes stay text. Escaping keeps characters such as & and < from breaking
            // the XML.
            sheet += "<c r=\"" + QByteArray(1, char('A' + c)) + QByteArray::number(r + 1) + "\" t=\"inlineStr\"><is><t>"
                + rows.at(r).at(c).toHtmlEscaped().toUtf8() + "</t></is></c>";
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>\n";
    // A reader goes from _rels/.rels to the workbook, then from the sheet's r:id through
    // workbook.xml.rels to sheet1.xml. Both .rels parts may use rId1, as ids count within one
    // part. Renaming a part means changing its relationship target and its entry in
    // [Content_Types].xml too.
    return {
        {QStringLiteral("[Content_Types].xml"),
         header + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>\n"},
        {QStringLiteral("_rels/.rels"),
         header + "<Relationships xmlns=\"" + relationships + "\"><Relationship Id=\"rId1\" Type=\"" + relationshipTypes
             + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>\n"},
        {QStringLiteral("xl/workbook.xml"),
         header + "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + relationshipTypes + "\"><sheets><sheet name=\""
             + sheetName.toHtmlEscaped().toUtf8() + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>\n"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         header + "<Relationships xmlns=\"" + relationships + "\"><Relationship Id=\"rId1\" Type=\"" + relationshipTypes
             + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>\n"},
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheet},
    };
}

bool writeWorkbook(const QString &path, const QString &sheetName, const QList<QStringList> &rows)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const auto &part : workbookParts(sheetName, rows)) {
        QuaZipFile file(&zip);
        // The part name is used as the entry name, slashes included, so the folders inside the
        // archive need no entries of their own.
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(part.first))
            || file.write(part.second) != part.second.size())
            return false;
        file.close();
        // close() returns nothing, so a failure to finish the entry shows only in getZipError(),
        // where 0 means no error.
        if (file.getZipError() != 0)
            return false;
    }
    // Closing writes the central directory, without which the archive cannot be read, so the error
    // is asked for only afterwards.
    zip.close();
    return zip.getZipError() == 0;
}

}

// What the imports of KvOemConfig read: new names for products of the
// "Products" table (one code that no scheme holds) and sale marks in the old
// JSON format for series and products of both schemes.
bool DemoDataGenerator::writeImportFiles(const QString &folder)
{
    QDir dir(folder);
    // The path "." stands for the folder itself, which is created with its parents.
    if (!dir.mkpath(QStringLiteral(".")))
        return fail(QStringLiteral("Cannot create %1").arg(dir.absolutePath()));
    // Each row holds a code and a name, and there is no heading row. P999999 lies far beyond the
    // default 400 products.
    const QList<QStringList> names = {
        {QStringLiteral("P000001"), QStringLiteral("Heat pump 9 kW")},
        {QStringLiteral("P000002"), QStringLiteral("Heat pump 12 kW")},
        {QStringLiteral("P000003"), QStringLiteral("Split unit 3.5 kW")},
        {QStringLiteral("P000004"), QStringLiteral("Split unit 5 kW")},
        {QStringLiteral("P000005"), QStringLiteral("Buffer tank 200 l")},
        {QStringLiteral("P999999"), QStringLiteral("Not in the schemes")},
    };
    const QString workbook = dir.filePath(QStringLiteral("product_names.xlsx"));
    QFile::remove(workbook);
    if (!writeWorkbook(workbook, QStringLiteral("Products"), names))
        return fail(QStringLiteral("Cannot write %1").arg(workbook));

    // With the default options each mark reverses the master's value: 2243, P000002 and P000007
    // are for sale there, while 2245 and P000010 are not. An import that changes nothing is
    // therefore noticed.
    const QJsonObject marks{
        {QStringLiteral("series_table"),
         QJsonArray{QJsonObject{{KvNames::seriesKey(), 2243}, {KvNames::notForSaleColumn(), true}},
                    QJsonObject{{KvNames::seriesKey(), 2245}, {KvNames::notForSaleColumn(), false}}}},
        {QStringLiteral("idx_table"),
         QJsonArray{QJsonObject{{KvNames::productKey(), QStringLiteral("P000002")}, {KvNames::notForSaleColumn(), true}},
                    QJsonObject{{KvNames::productKey(), QStringLiteral("P000007")}, {KvNames::notForSaleColumn(), true}},
                    QJsonObject{{KvNames::productKey(), QStringLiteral("P000010")}, {KvNames::notForSaleColumn(), false}}}},
    };
    QSaveFile json(dir.filePath(QStringLiteral("sale_marks.json")));
    const QByteArray bytes = QJsonDocument(marks).toJson();
    if (!json.open(QIODevice::WriteOnly) || json.write(bytes) != bytes.size() || !json.commit())
        return fail(QStringLiteral("Cannot write %1").arg(json.fileName()));
    return true;
}
