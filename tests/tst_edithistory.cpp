/*
 * Checks that changes made to a scheme through a session can be undone and redone, also after the
 * scheme is opened again, and that undo and redo are refused once another connection has changed
 * the rows. The tests start from a small SQLite scheme written into a fresh folder and mostly
 * compare the rows read back from the file as text. operation() turns the names in the data tables
 * into session calls, so the tests of success and of refusal share the same steps. The last tests
 * cover where the history file lies, opening it repeatedly, and the dialog's menu and keys.
 */
#include "KEditHistory.h"
#include "KModal.h"
#include "KOEMConfigDialog.h"
#include "KSchemeBackup.h"
#include "KSchemeSession.h"
#include "KvNames.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QTimer>
#include <QDir>
#include <QFileInfo>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The name without its suffix, brand, is also the folder of the history below the backups folder
// and the name the backup list is asked for.
const QString kScheme = QStringLiteral("brand.db3");

QString schemePath()
{
    return QDir(KOEMConfigDialog::configFolder()).filePath(kScheme);
}

// The row id is selected in front of the columns, so a deleted row that came back under another
// row id would not compare equal. In "2|2|B2|Beta|20|1" the first 2 is the row id and the second
// the id column.
QStringList storedRows()
{
    return TestSupport::readRows(schemePath(), "select rowid, * from items order by rowid");
}

// A scheme whose configured table items has three rows, the not-for-sale flag in its fifth column.
void writeFixture()
{
    TestSupport::freshAppFolder();
    QVERIFY(TestSupport::writeOemConfig(QJsonArray{QJsonObject{{"catalog", "Items"}, {"table_name", "items"}}}));
    // The id column is no primary key, so SQLite keeps a separate row id; inserted in this order,
    // the rows get 1 to 3 for both. The differences between the rows matter: Beta already has its
    // flag set, so marking all rows changes just the other two, and Gamma has a NULL price for the
    // edit of a NULL and for the filter.
    QVERIFY(TestSupport::writeSqlite(
        schemePath(), {"create table items (id integer, code text, name text, price double, is_not_for_sale boolean)",
                       "insert into items values (1, 'A1', 'Alpha', 10.5, 0)",
                       "insert into items values (2, 'B2', 'Beta', 20, 1)",
                       "insert into items values (3, 'C3', 'Gamma', null, 0)"}));
}

std::unique_ptr<KSchemeSession> openSession()
{
    auto session = std::make_unique<KSchemeSession>(QCoreApplication::applicationDirPath());
    session->loadConfig();
    const KResult opened = session->openScheme(kScheme);
    // A scheme that does not open is only reported here; the session is returned all the same,
    // never a null pointer, and it is left to the calling test to fail.
    if (!opened)
        qWarning("%s", qPrintable(opened.message()));
    return session;
}

// The record of the stored row with rowId, every field, as a table model reads it.
QSqlRecord storedRecord(KSchemeSession &session, int rowId)
{
    QSqlQuery query(session.schemeDatabase());
    query.exec(QStringLiteral("select * from items where rowid = %1").arg(rowId));
    // The record carries values only while the query stands on a row, hence next() before
    // record(). The row id is not among the fields, since select * leaves it out.
    query.next();
    return query.record();
}

// Passes the session the row as it is stored now, to find it by, and a copy in which one field is
// new. The match is read afresh on each call, so several edits of one row in a test each start
// from its current values.
KResult editCell(KSchemeSession &session, int rowId, const QString &column, const QVariant &value)
{
    const QSqlRecord match = storedRecord(session, rowId);
    QSqlRecord values = match;
    // The generated flag is Qt's mark for fields that belong in an SQL statement. With it set on
    // the edited column alone, the other fields of the copy do not count as edited.
    for (int i = 0; i < values.count(); ++i)
        values.setGenerated(i, values.fieldName(i) == column);
    values.setValue(column, value);
    return session.updateRow("items", match, values);
}

KResult setAll(KSchemeSession &session, const QString &filter, bool notForSale)
{
    QSqlTableModel model(nullptr, session.schemeDatabase());
    model.setTable("items");
    model.setFilter(filter);
    // Setting a filter on a model that was not yet selected fetches nothing, so select() is what
    // loads the rows that the session then works on.
    model.select();
    // Columns count from 0, so 4 is is_not_for_sale, the fifth. The last argument is the text that
    // the tests expect back as the label of the step.
    return session.setColumnOfAllRows(&model, 4, notForSale, KProgressCallback(), "Mark all rows of Items");
}

// The texts of the popup menu that open() shows, closed at once.
QStringList popupTexts(const std::function<void()> &open)
{
    // Stays in the list when no menu comes up, which tells that case from a menu without entries.
    QStringList seen{"<no menu>"};
    // A popup menu runs its own event loop and keeps open() from returning until it is closed, so
    // the reading and closing must happen in a timer that fires inside that loop. The timer
    // repeats: a tick that comes before the menu is up finds no popup and the next one tries
    // again.
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&]() {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            seen.clear();
            for (QAction *action : menu->actions())
                seen.append(action->text());
            menu->close();
        }
    });
    closer.start();
    open();
    closer.stop();
    return seen;
}

using Operation = std::function<KResult(KSchemeSession &)>;

// The operations a step is made of, by name.
Operation operation(const QString &name)
{
    if (name == "edit")
        return [](KSchemeSession &s) { return editCell(s, 2, "name", "Bravo"); };
    if (name == "edit of a NULL")
        return [](KSchemeSession &s) { return editCell(s, 3, "price", 7.25); };
    // The new key is handed out through a pointer, but the tests know it beforehand: after rows 1
    // to 3 it is 4.
    if (name == "add") {
        return [](KSchemeSession &s) {
            qint64 key = 0;
            return s.addRow("items", "id", &key);
        };
    }
    if (name == "delete")
        return [](KSchemeSession &s) { return s.deleteRow("items", storedRecord(s, 2)); };
    if (name == "set-all")
        return [](KSchemeSession &s) { return setAll(s, QString(), true); };
    // Of the prices 10.5, 20 and NULL only 20 matches, as a comparison with NULL is not true in
    // SQL. So this clears the flag of Beta alone, the one row that has it set.
    if (name == "set-all filtered")
        return [](KSchemeSession &s) { return setAll(s, "price > 15", false); };
    // A misspelt name in a data table makes the test fail at its first step instead of passing
    // without having changed anything.
    return [](KSchemeSession &) { return KResult::failure("no such operation"); };
}

}

class TestEditHistory : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init() and cleanup() around every test function and every data row. The hook
    // records the message boxes, which the window test reads through shown() and last().
    void init() { KModal::TestHook::enable(); }
    void cleanup() { KModal::TestHook::disable(); }

    void undoAndRedo_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("label");
        const QString alpha = "1|1|A1|Alpha|10.5|0";
        const QString beta = "2|2|B2|Beta|20|1";
        const QString gamma = "3|3|C3|Gamma|NULL|0";
        QTest::newRow("edit") << "edit" << QStringList{alpha, "2|2|B2|Bravo|20|1", gamma}
                              << "Edit name of the row with the key 2 in items";
        QTest::newRow("edit of a NULL") << "edit of a NULL" << QStringList{alpha, beta, "3|3|C3|Gamma|7.25|0"}
                                        << "Edit price of the row with the key 3 in items";
        // The key goes into the id column and the remaining columns stay NULL, so the new row
        // reads 4|4 followed by four NULLs.
        QTest::newRow("add") << "add" << QStringList{alpha, beta, gamma, "4|4|NULL|NULL|NULL|NULL"}
                             << "Add the row with the key 4 to items";
        QTest::newRow("delete") << "delete" << QStringList{alpha, gamma} << "Delete the row with the key 2 from items";
        // Beta appears unchanged, its flag being 1 before the step as well. Undo must therefore
        // put back 0 in the other two rows and leave the 1 here, not write one value into the
        // whole column.
        QTest::newRow("set-all") << "set-all"
                                 << QStringList{"1|1|A1|Alpha|10.5|1", beta, "3|3|C3|Gamma|NULL|1"}
                                 << "Mark all rows of Items";
        QTest::newRow("set-all under a filter")
            << "set-all filtered" << QStringList{alpha, "2|2|B2|Beta|20|0", gamma} << "Mark all rows of Items";
    }
    // Takes one operation through do, undo, refused second undo, redo and, after reopening, undo
    // again, comparing the whole table at each stage with the rows from before or after the
    // operation.
    void undoAndRedo()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, after);
        QFETCH(QString, label);
        writeFixture();
        const QStringList before = storedRows();
        auto session = openSession();
        QVERIFY(!session->undoableStep().isValid());
        // The local variable operation hides the function of the same name, so the call needs the
        // leading colons.
        KVERIFY_RESULT(::operation(operation)(*session));
        QCOMPARE(storedRows(), after);

        // Kept in a variable because the same step is handed to undo() a second time below, when
        // the session no longer offers it.
        const KEditHistory::Step step = session->undoableStep();
        QCOMPARE(step.label, label);
        QCOMPARE(step.table, QString("items"));
        QVERIFY(!session->redoableStep().isValid());
        KVERIFY_RESULT(session->undo(step));
        QCOMPARE(storedRows(), before);
        QVERIFY(!session->undoableStep().isValid());

        // Undoing the same step twice is refused: it is no longer the newest done.
        QVERIFY(session->undo(step).is(KResult::Kind::Conflict));
        QCOMPARE(storedRows(), before);

        const KEditHistory::Step again = session->redoableStep();
        // Undoing moves the step to the redo side without giving it a new identity.
        QCOMPARE(again.id, step.id);
        KVERIFY_RESULT(session->redo(again));
        QCOMPARE(storedRows(), after);

        // The history outlives the program: a new session undoes the step.
        session.reset();
        // The old session is destroyed before this line because an assignment alone would build
        // the new session first and have both open on the scheme at once.
        session = openSession();
        KVERIFY_RESULT(session->undo(session->undoableStep()));
        QCOMPARE(storedRows(), before);
    }

    void undoRefusedAfterForeignChange_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("redoing");
        QTest::addColumn<QString>("foreignChange");
        QTest::addColumn<QString>("namedRow");
        QTest::newRow("edit") << "edit" << false << "update items set name = 'Other' where id = 2" << "key 2";
        // Another column of the same row is no conflict for the edited one; the value itself is.
        QTest::newRow("edit, then the value set back by another")
            << "edit" << false << "update items set name = 'Beta' where id = 2" << "key 2";
        QTest::newRow("add") << "add" << false << "update items set code = 'X' where rowid = 4" << "key 4";
        // The foreign row sits on row id 2 but has the id 9. The refusal still names key 2, the
        // key of the deleted row, not that of the row now in its place.
        QTest::newRow("delete, the row id taken again")
            << "delete" << false << "insert into items (rowid, id, code) values (2, 9, 'Z')" << "key 2";
        // The foreign change puts back the 0 that row 3 had before the step. That is still a
        // conflict, because undo expects the 1 the step wrote, and this one row is enough to stop
        // the undo of the others.
        QTest::newRow("set-all, one row of many")
            << "set-all" << false << "update items set is_not_for_sale = 0 where id = 3" << "key 3";
        QTest::newRow("set-all, a row deleted") << "set-all" << false << "delete from items where id = 1" << "key 1";
        QTest::newRow("redo of an edit") << "edit" << true << "update items set name = 'Other' where id = 2" << "key 2";
        // The delete has been undone, so row 2 is back when its price changes. Redoing would
        // delete a row that differs from the recorded one, and any column counts for that, not
        // just an edited one.
        QTest::newRow("redo of a delete") << "delete" << true << "update items set price = 1 where rowid = 2"
                                          << "key 2";
    }
    void undoRefusedAfterForeignChange()
    {
        QFETCH(QString, operation);
        QFETCH(bool, redoing);
        QFETCH(QString, foreignChange);
        QFETCH(QString, namedRow);
        writeFixture();
        auto session = openSession();
        KVERIFY_RESULT(::operation(operation)(*session));
        // The undo has to come before the foreign change, so that the change falls on the state
        // from which the redo would start.
        if (redoing)
            KVERIFY_RESULT(session->undo(session->undoableStep()));
        // Another program changes the row through a connection of its own.
        QVERIFY(TestSupport::writeSqlite(schemePath(), {foreignChange}));
        // Read after the foreign change, since a refusal must both keep that change and write
        // nothing of its own; a set-all undone for some rows before the conflict was noticed would
        // show up in the comparison below.
        const QStringList changed = storedRows();

        const KEditHistory::Step step = redoing ? session->redoableStep() : session->undoableStep();
        QVERIFY(step.isValid());
        const KResult refused = redoing ? session->redo(step) : session->undo(step);
        QVERIFY(refused.is(KResult::Kind::Conflict));
        QVERIFY2(refused.reason.contains("The row with the " + namedRow + " of the table items has been changed since"),
                 qPrintable(refused.reason));
        QCOMPARE(storedRows(), changed);
        // The step stays where it was, to be tried again.
        QCOMPARE((redoing ? session->redoableStep() : session->undoableStep()).id, step.id);
    }

    // Rows next to each other that one value went into are undone together; a
    // change inside them refuses the whole undo.
    void setAllOfNeighbouringRows_data()
    {
        QTest::addColumn<QString>("foreignChange");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("nothing changed") << QString() << QString();
        // The row with id 5 sits at row id 50, and the refusal names the id. It can name the row
        // itself because the row is still there with a different value; in the next two cases only
        // the span between the first and last key is named.
        QTest::newRow("a value changed")
            << "update items set is_not_for_sale = 0 where id = 5" << "The row with the key 5 of the table items";
        QTest::newRow("a row deleted") << "delete from items where id = 5"
                                       << "A row of the table items between the rows with the keys 1 and 9";
        // Row id 20 falls into the gap between 15 and 30, and the new row has the flag 1, the very
        // value the step wrote. A check of the values alone would miss it; only the additional row
        // gives it away.
        QTest::newRow("a row added between")
            << "insert into items (rowid, id, is_not_for_sale) values (20, 20, 1)"
            << "A row of the table items between the rows with the keys 1 and 9";
    }
    void setAllOfNeighbouringRows()
    {
        QFETCH(QString, foreignChange);
        QFETCH(QString, refusal);
        TestSupport::freshAppFolder();
        QVERIFY(TestSupport::writeOemConfig(QJsonArray{QJsonObject{{"catalog", "Items"}, {"table_name", "items"}}}));
        // Row ids 10 to 30 step 10 hold ids 1 to 9 in order; 20 is free.
        QVERIFY(TestSupport::writeSqlite(
            schemePath(), {"create table items (id integer, code text, name text, price double, is_not_for_sale boolean)",
                           "insert into items (rowid, id, is_not_for_sale) select value * 10, value, 0 "
                           "from (with recursive n(value) as (select 1 union all select value + 1 from n where value < 9) "
                           "select value from n) where value <> 2",
                           "insert into items (rowid, id, is_not_for_sale) values (15, 2, 0)"}));
        // The rows now stand at row ids 10, 15, 30, 40 and so on to 90, holding the ids 1 to 9 in
        // that order, all with the flag 0. The step thus changes all nine rows, and the uneven
        // distances show that neighbours need not have consecutive row ids.
        const QStringList before = storedRows();
        auto session = openSession();
        KVERIFY_RESULT(setAll(*session, QString(), true));
        const QStringList after = storedRows();
        if (!foreignChange.isEmpty())
            QVERIFY(TestSupport::writeSqlite(schemePath(), {foreignChange}));
        const QStringList changed = storedRows();
        // Undone before the branch, as both outcomes are judged from the same result: with no
        // refusal expected the rows must return to before, otherwise they must equal what the
        // foreign change left.
        const KResult undone = session->undo(session->undoableStep());
        if (refusal.isEmpty()) {
            KVERIFY_RESULT(undone);
            QCOMPARE(storedRows(), before);
            KVERIFY_RESULT(session->redo(session->redoableStep()));
            QCOMPARE(storedRows(), after);
        } else {
            QVERIFY(undone.is(KResult::Kind::Conflict));
            QVERIFY2(undone.reason.contains(refusal), qPrintable(undone.reason));
            QCOMPARE(storedRows(), changed);
        }
    }

    void aNewStepEndsWhatCouldBeRedone()
    {
        writeFixture();
        auto session = openSession();
        // Two edits of the same cell leave two steps: after one undo the name is First again and
        // Second can be redone, until the edit of row 3 drops it.
        KVERIFY_RESULT(editCell(*session, 1, "name", "First"));
        KVERIFY_RESULT(editCell(*session, 1, "name", "Second"));
        KVERIFY_RESULT(session->undo(session->undoableStep()));
        QVERIFY(session->redoableStep().isValid());
        KVERIFY_RESULT(editCell(*session, 3, "code", "C9"));
        QVERIFY(!session->redoableStep().isValid());
        // Undo goes back through the new step, then the first edit.
        KVERIFY_RESULT(session->undo(session->undoableStep()));
        // The list counts from 0, so value(2) is the row with id 3 and value(0) the one with id 1.
        // The name is still First here: this undo took back only the new edit.
        QCOMPARE(storedRows().value(2), QString("3|3|C3|Gamma|NULL|0"));
        QCOMPARE(storedRows().value(0), QString("1|1|A1|First|10.5|0"));
        KVERIFY_RESULT(session->undo(session->undoableStep()));
        QCOMPARE(storedRows().value(0), QString("1|1|A1|Alpha|10.5|0"));
        QVERIFY(!session->undoableStep().isValid());
    }

    void aChangeOfNothingIsNoStep()
    {
        writeFixture();
        auto session = openSession();
        // Beta is the name already stored, and the row with id 1 already has the flag 0. Both
        // calls must succeed all the same; they just leave nothing to undo.
        KVERIFY_RESULT(editCell(*session, 2, "name", "Beta"));
        KVERIFY_RESULT(setAll(*session, "id = 1", false));
        QVERIFY(!session->undoableStep().isValid());
    }

    void theHistoryIsKeptBesideTheBackupsNotInTheScheme()
    {
        writeFixture();
        auto session = openSession();
        KVERIFY_RESULT(editCell(*session, 2, "name", "Bravo"));
        const QString history = KEditHistory::pathFor(KOEMConfigDialog::configFolder(), kScheme);
        QCOMPARE(QFileInfo(history).absolutePath(),
                 QDir(KOEMConfigDialog::configFolder()).absoluteFilePath(KvNames::backupsFolder() + "/brand"));
        // The session is still open at this point, which the next check needs: SQLite removes a
        // shared-memory file when the last connection closes, so a later look would prove nothing.
        QVERIFY(QFileInfo(history).isFile());
        // No shared-memory index, which a config folder on a network share could not hold.
        QVERIFY(!QFileInfo::exists(history + "-shm"));
        // Tables of the history created in the scheme itself would be listed here beside items.
        QCOMPARE(TestSupport::readRows(schemePath(), "select name from sqlite_master where type = 'table'"),
                 QStringList{"items"});
        // The backup list takes the history for no copy of the scheme.
        KSchemeBackup backups(KOEMConfigDialog::configFolder());
        QVERIFY(backups.list("brand").isEmpty());
        KVERIFY_RESULT(session->backUp("set-all"));
        // The history lies in the same folder as the new copy, so a count of 1 shows that it is
        // passed over here too.
        QCOMPARE(backups.list("brand").size(), 1);
        QVERIFY(QFileInfo(history).isFile());

        // A deleted scheme takes its history along: a new scheme of that name starts without one.
        KVERIFY_RESULT(session->removeScheme());
        QVERIFY(!QFileInfo::exists(history));
    }

    void aHistoryOpenedAgainOnTheSameConnection()
    {
        writeFixture();
        const QString history = KEditHistory::pathFor(KOEMConfigDialog::configFolder(), kScheme);
        {
            // The connection lives in an inner block so that db and both histories are gone before
            // removeDatabase(), which Qt requires to be called with no handle on the connection
            // left.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "again");
            db.setDatabaseName(schemePath());
            QVERIFY(db.open());
            KEditHistory first;
            KVERIFY_RESULT(first.open(db, history));
            KVERIFY_RESULT(first.prepare());
            QVERIFY(first.isOpen());
            // The file is there now: a second open attaches it anew.
            KEditHistory second;
            KVERIFY_RESULT(second.open(db, history));
            QVERIFY(second.isOpen());
            // The same object is opened a second time without being closed, besides the other
            // object already opened on this connection.
            KVERIFY_RESULT(second.open(db, history));
            QVERIFY(second.isOpen());
            db.close();
        }
        QSqlDatabase::removeDatabase("again");
    }

    void theWindowUndoesAndRedoesByKeys()
    {
        writeFixture();
        KOEMConfigDialog dialog;
        // Key presses reach the shortcuts of the dialog only while it is the active window, so the
        // test waits for that before sending any.
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto *view = dialog.findChild<QTableView *>("tableView");
        auto *model = qobject_cast<QSqlTableModel *>(view->model());
        QVERIFY(model);
        // The table allows no row operation: its menu offers undo and redo alone, while there is a step.
        QCOMPARE(popupTexts([&] { dialog.PopTableViewMenu(QPoint()); }), QStringList{"<no menu>"});
        // Row 1 and column 2 count from 0: the name of Beta. The next line reads the file at once,
        // so the edit must be stored without a separate submit.
        QVERIFY(model->setData(model->index(1, 2), "Bravo"));
        QCOMPARE(storedRows().value(1), QString("2|2|B2|Bravo|20|1"));
        // Makes the edited cell current, so that the check after the undo can tell whether the
        // view keeps its place in row 1 when the data is reloaded.
        view->setCurrentIndex(model->index(1, 2));
        QCOMPARE(popupTexts([&] { dialog.PopTableViewMenu(QPoint()); }),
                 QStringList{"Undo: Edit name of the row with the key 2 in items"});

        QTest::keyClick(&dialog, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(storedRows().value(1), QString("2|2|B2|Beta|20|1"));
        // Asked of the view again, so that the check reads the model shown after the undo even if
        // it is a different object from the one before.
        model = qobject_cast<QSqlTableModel *>(view->model());
        QCOMPARE(model->index(1, 2).data().toString(), QString("Beta"));
        QCOMPARE(view->currentIndex().row(), 1);
        QCOMPARE(popupTexts([&] { dialog.PopTableViewMenu(QPoint()); }),
                 QStringList{"Redo: Edit name of the row with the key 2 in items"});
        QTest::keyClick(&dialog, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(storedRows().value(1), QString("2|2|B2|Bravo|20|1"));
        QCOMPARE(model->index(1, 2).data().toString(), QString("Bravo"));
        // Undo and redo that succeed show no box. This also makes the count of 1 further down
        // belong to the refusal alone.
        QVERIFY(KModal::TestHook::shown().isEmpty());

        // A refusal names the row in a box and changes nothing.
        QVERIFY(TestSupport::writeSqlite(schemePath(), {"update items set name = 'Other' where id = 2"}));
        QTest::keyClick(&dialog, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(storedRows().value(1), QString("2|2|B2|Other|20|1"));
        QCOMPARE(KModal::TestHook::shown().size(), 1);
        QVERIFY2(KModal::TestHook::last().text.contains("The row with the key 2 of the table items"),
                 qPrintable(KModal::TestHook::last().text));
    }
};

QTEST_MAIN(TestEditHistory)
#include "tst_edithistory.moc"
