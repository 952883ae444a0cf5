// The old JSON import of 50,000 sale marks into a 50,000-row product table
// (KOldJsonImport reading the file and applying it, alone and after its
// preview as the tool runs it), against the sqlite3 shell
// applying the same marks to a copy of the same file with one UPDATE ... FROM a
// temporary table.
#include "BenchSupport.h"
#include "KDatabase.h"
#include "KOldJsonImport.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Times the import in two variants, without and with a preview, and holds both against a single
// peer time. The marks come from one deterministic generator, which supplies the JSON file as well
// as the peer's SQL. Table and JSON are written once, and each run works on a new copy of the
// table. A variant whose counts of applied and unmatched marks are off ends the program before the
// peer starts.
constexpr int kTableRows = 50000;
constexpr int kMarks = 50000;

QString code(int i)
{
    return QStringLiteral("P%1").arg(i, 6, 10, QLatin1Char('0'));
}

// Every product once, in another order, a third of them not for sale; one
// mark in ten names a product the table lacks.
QList<QPair<QString, int>> marks()
{
    QList<QPair<QString, int>> list;
    for (int i = 0; i < kMarks; ++i) {
        // 7919 shares no factor with 50,000, so the remainders visit each product number once in
        // scattered order: 0, 7919, 15838 and so on. A kMarks divisible by 7919 would produce
        // repeats.
        const int product = int((qint64(i) * 7919) % kMarks);
        // For i = 9 the product is 71271 % 50000 = 21271. As 9 ends in 9, the code is shifted to
        // P071271, beyond the table's last P049999, and the flag is 1 because 9 divides by 3.
        list.append({code(i % 10 == 9 ? kTableRows + product : product), i % 3 == 0 ? 1 : 0});
    }
    return list;
}

bool writeTable(const QString &path)
{
    bool ok = false;
    {
        // The inner block destroys the connection and query before removeDatabase, which needs
        // them gone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        db.setDatabaseName(path);
        ok = db.open() && db.transaction();
        QSqlQuery query(db);
        // This table is created but gets no rows; the marks below all name products.
        ok = ok && query.exec(QStringLiteral("create table __product_series (id_series integer, is_not_for_sale integer)"));
        ok = ok && query.exec(QStringLiteral("create table __product_idx (product_code text, name text, price text, "
                                             "is_not_for_sale integer)"));
        // Flags start at 0, so the marks that carry 0 set a value the row already has.
        ok = ok && query.prepare(QStringLiteral("insert into __product_idx values (?, ?, 'old', 0)"));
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

bool writeMarks(const QString &path)
{
    QJsonArray entries;
    for (const auto &mark : marks())
        entries.append(QJsonObject{{QStringLiteral("product_code"), mark.first},
                                   {QStringLiteral("is_not_for_sale"), mark.second == 1}});
    // The file is a local object, so its destructor flushes and closes it on return, before main
    // lets the import read it.
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
           && file.write(QJsonDocument(QJsonObject{{QStringLiteral("idx_table"), entries}}).toJson()) > 0;
}

QByteArray peerScript()
{
    QByteArray script = "begin;\ncreate temp table marks (code text primary key, flag integer);\n";
    // The generated codes are all distinct, so nothing is replaced here; with a repeated code the
    // later mark would win.
    for (const auto &mark : marks())
        script += "insert or replace into marks values ('" + mark.first.toUtf8() + "'," + QByteArray::number(mark.second)
                  + ");\n";
    // The 5,000 marks for absent products join no row and change nothing.
    script += "update __product_idx set is_not_for_sale = marks.flag from marks "
              "where __product_idx.product_code = marks.code;\ncommit;\n";
    return script;
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QTemporaryDir work;
    const QString table = work.filePath(QStringLiteral("table.db3"));
    const QString json = work.filePath(QStringLiteral("marks.json"));
    if (!writeTable(table) || !writeMarks(json)) {
        err << "bench_jsonimport: cannot write the data\n";
        return 1;
    }
    const QString ours = work.filePath(QStringLiteral("ours.db3"));
    const QString peer = work.filePath(QStringLiteral("peer.db3"));

    // The import alone, and as the tool runs it: the preview first.
    double oursSeconds[2] = {0, 0};
    // The bool also serves as the array index: false fills oursSeconds[0] and true fills
    // oursSeconds[1].
    for (const bool withPreview : {false, true}) {
        int applied = 0;
        int unmatched = 0;
        oursSeconds[withPreview] = BenchSupport::seconds(
            [&]() {
                // The copy below fails if its target exists, so the previous run's file has to go
                // first.
                QFile::remove(ours);
                QFile::copy(table, ours);
                // The database and the import are created inside the timed function and destroyed
                // at its end, so no run inherits an open file or loaded marks from the one before.
                KDatabase scheme;
                scheme.openSqliteDatabase(ours, QString());
                KOldJsonImport import;
                import.read(json);
                if (withPreview)
                    import.preview(scheme);
                import.apply(scheme);
                applied = import.applied();
                unmatched = import.unmatchedKeys(KOldJsonImport::Products).size();
            },
            3);
        // The applied count is expected to include unmatched marks: all 50,000 applied, of which
        // 5,000 are unmatched.
        if (applied != kMarks || unmatched != kMarks / 10) {
            err << "bench_jsonimport: applied " << applied << " marks with " << unmatched << " unmatched\n";
            return 1;
        }
    }

    const QByteArray script = peerScript();
    double peerSeconds = -1;
    for (int run = 0; run < 3; ++run) {
        QFile::remove(peer);
        QFile::copy(table, peer);
        // A negative time marks a failed run and is left out of the minimum.
        const double seconds = BenchSupport::commandSeconds(QStringLiteral("sqlite3"), {peer}, script);
        if (seconds >= 0 && (peerSeconds < 0 || seconds < peerSeconds))
            peerSeconds = seconds;
    }
    // Both reports use the same peer time, so the difference between them is the cost of the
    // preview.
    BenchSupport::report(QStringLiteral("old_json_50k_marks_into_50k_rows"), oursSeconds[0], peerSeconds, 3.0);
    BenchSupport::report(QStringLiteral("old_json_50k_marks_with_preview"), oursSeconds[1], peerSeconds, 3.0);
    return 0;
}
