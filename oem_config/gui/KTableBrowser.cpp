/*
 * Shows one table of the open scheme at a time in the table view, with its editing, filter, search
 * and status line. Each table gets a new model in showTable(), after releaseTable() has taken the
 * old one and its delegates off the view. Cell edits go from the model to the session, which does
 * the writing. Every filter goes through applyFilter(), which brings the previous rows back when
 * the database refuses a condition. The status line follows the model's resets, so a reload
 * refreshes it without a call.
 */
#include "KTableBrowser.h"

#include "KCheckBoxDelegate.h"
#include "KInputNameWidget.h"
#include "KModal.h"
#include "KReadOnlyDelegate.h"
#include "KRowOperations.h"
#include "KSchemeSession.h"
#include "KSchemeTableModel.h"

#include <QDebug>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlRecord>
#include <QTableView>
#include <QTimer>

KTableBrowser::KTableBrowser(KSchemeSession &session, const Widgets &widgets, QWidget *window)
    : QObject(window)
    , m_session(session)
    , m_widgets(widgets)
    , m_window(window)
{
}

void KTableBrowser::showCatalog()
{
    // Only tables with a catalog text are listed, and that text is also the key with which the
    // current item is looked up in the configuration later.
    m_catalogModel.clear();
    for (const KTableConfig &table : m_session.config().tables()) {
        if (!table.catalog.isEmpty())
            m_catalogModel.appendRow(new QStandardItem(table.catalog));
    }
    m_widgets.configuredTables->setModel(&m_catalogModel);
    m_widgets.furtherTables->setEnabled(m_session.config().isUsable());
}

void KTableBrowser::refreshFurtherTables()
{
    m_widgets.furtherTables->reset();
    m_furtherTablesModel.clear();
    for (const QString &name : m_session.furtherTables())
        m_furtherTablesModel.appendRow(new QStandardItem(name));
    m_widgets.furtherTables->setModel(&m_furtherTablesModel);
}

// Copies the entry of the current item into the caller's variable. When nothing is found it
// returns false and leaves that variable untouched.
bool KTableBrowser::currentTableConfig(KTableConfig &entry) const
{
    const KTableConfig *found =
        m_session.config().find(m_widgets.configuredTables->currentIndex().data(Qt::DisplayRole).toString());
    if (!found)
        return false;
    entry = *found;
    return true;
}

QString KTableBrowser::currentFurtherTable() const
{
    return m_widgets.furtherTables->currentIndex().data(Qt::DisplayRole).toString();
}

// The list holds catalog texts, so the entry is looked up to get the real table name. The row
// buttons are hidden here and shown by showFurtherTable(), which limits them to further tables.
void KTableBrowser::showConfiguredTable(const QModelIndex &index)
{
    if (const KTableConfig *entry = m_session.config().find(index.data(Qt::DisplayRole).toString()))
        showTable(entry->tableName, *entry);
    m_widgets.addRow->hide();
    m_widgets.deleteRow->hide();
}

// The list must have its model already, so showCatalog() has to run before this.
void KTableBrowser::showFirstConfiguredTable()
{
    const QModelIndex first = m_widgets.configuredTables->model()->index(0, 0);
    showConfiguredTable(first);
    m_widgets.configuredTables->setCurrentIndex(first);
}

// A further table has no configuration entry, so one is made up with just the table name. Its
// empty catalog makes showTable() use the table name as the title.
void KTableBrowser::showFurtherTable(const QModelIndex &index)
{
    KTableConfig further;
    further.tableName = index.data(Qt::DisplayRole).toString();
    showTable(further.tableName, further);
    m_widgets.addRow->show();
    m_widgets.deleteRow->show();
}

// Goes by the current item of the configured list. The table is built anew, so its filter, sort
// order and scroll position are not kept.
void KTableBrowser::reshowConfiguredTable()
{
    KTableConfig config;
    if (currentTableConfig(config))
        showTable(config.tableName, config);
}

void KTableBrowser::releaseTable()
{
    // The delegates of the table are children of its model and go with it;
    // the view lets go of them first.
    if (m_model) {
        for (int column = 0; column < m_model->columnCount(); ++column)
            m_widgets.table->setItemDelegateForColumn(column, nullptr);
        delete m_model;
        m_model = nullptr;
    }
    // Deleting the model sends no reset signal, so the line is refreshed by hand; without a model
    // it becomes empty and the clear button is hidden.
    updateStatusLine();
}

void KTableBrowser::showTable(const QString &tableName, const KTableConfig &config)
{
    releaseTable();
    m_shownTitle = config.catalog.isEmpty() ? tableName : config.catalog;
    QTableView *view = m_widgets.table;

    auto *model = new KSchemeTableModel(this, m_session.schemeDatabase());
    // Edited cells are written, and recorded for undo, by the session.
    model->setRowWriter([this](const QString &table, const QSqlRecord &match, const QSqlRecord &values) {
        return m_session.updateRow(table, match, values);
    });
    connect(model, &KSchemeTableModel::writeFailed, this, [this](const QString &, const QString &reason) {
        // Reported once the edit has finished, not from inside the editor's commit.
        QTimer::singleShot(0, this, [this, table = m_shownTitle, reason]() {
            // The title was captured when the write failed, so the message names the right table
            // even if another one is shown by the time it appears.
            KModal::warning(m_window, tr("Error"),
                            tr("The value could not be saved in the table %1:\n%2").arg(table, reason));
        });
    });
    connect(model, &KSchemeTableModel::sortedValueChanged, this, [this, model](const QSqlRecord &row, int column) {
        // Ordered again once the edit has finished, so the rows match the sort
        // arrow; the edited row stays the current one.
        QTimer::singleShot(0, this, [this, shown = QPointer<QSqlTableModel>(model), row, column]() {
            // Another table may have been opened before the timer fires. The QPointer is null once
            // the model is deleted, and the comparison lets only the model now shown go on.
            if (!shown || shown != m_model)
                return;
            m_model->select();
            // The reload gives the rows new numbers, so the edited one is searched for by its
            // record. showRow() ignores a negative row.
            showRow(KRowOperations::findRecord(m_model, row), column);
        });
    });
    connect(model, &QAbstractItemModel::modelReset, this, &KTableBrowser::updateStatusLine);
    // A table opens in its stored order: no sort arrow of the table shown before.
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Assigned before setTable() and select(), because their resets already call
    // updateStatusLine(), which reads m_model.
    m_model = model;
    m_model->setTable(tableName);
    m_model->select();
    // Each cell is written as soon as its edit is committed, without waiting for the user to leave
    // the row.
    m_model->setEditStrategy(QSqlTableModel::OnFieldChange);
    view->setModel(m_model);

    const int columnCount = m_model->columnCount();
    for (int column = 0; column < columnCount; ++column) {
        const QString field = m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // Stays null for a text column, which then uses the view's own delegate. The other
        // delegates get the model as parent and so are deleted with it.
        QAbstractItemDelegate *delegate = nullptr;
        switch (config.columnEdit(field)) {
        case KColumnEdit::ReadOnly:
            delegate = new KReadOnlyDelegate(m_model);
            break;
        case KColumnEdit::CheckBox:
            delegate = new KCheckBoxDelegate(m_model);
            break;
        case KColumnEdit::Text:
            break;
        }
        view->setItemDelegateForColumn(column, delegate);
    }
    view->resizeColumnsToContents();
    view->scrollToTop();
    view->horizontalScrollBar()->setValue(0);
    // The new model does not know the session's state yet and has to be told.
    showReadOnlyState();
    updateStatusLine();
}

// Passes the session's read-only state on to the model and the row buttons. It works without a
// table too, since qobject_cast gives null for null.
void KTableBrowser::showReadOnlyState()
{
    const bool readOnly = m_session.isReadOnly();
    if (auto *model = qobject_cast<KSchemeTableModel *>(m_model))
        model->setReadOnly(readOnly);
    m_widgets.addRow->setEnabled(!readOnly);
    m_widgets.deleteRow->setEnabled(!readOnly);
}

// Rows are counted by the session, because the model's rowCount() covers only the rows fetched so
// far. With 120 rows of which 3 match the filter, total is 120 and shown is 3. The second count
// runs only when there is a filter and the first one succeeded.
void KTableBrowser::updateStatusLine()
{
    const QString condition = m_model ? m_model->filter() : QString();
    m_widgets.clearFilter->setVisible(!condition.isEmpty());
    QString text;
    if (m_model) {
        const QString table = m_model->tableName();
        const QString title = m_shownTitle;
        qint64 total = 0;
        qint64 shown = 0;
        KResult counted;
        // A model whose table does not exist has no columns, which tells a missing table from an
        // empty one.
        if (m_model->record().isEmpty()) {
            text = tr("The table %1 is not in the scheme.").arg(title);
        } else if (!(counted = m_session.countRows(table, QString(), &total))) {
            text = tr("%1 - the rows could not be counted: %2").arg(title, counted.reason);
        } else if (condition.isEmpty()) {
            text = tr("%1 - %2").arg(title, KRowOperations::rowsText(total));
        } else if (!(counted = m_session.countRows(table, condition, &shown))) {
            text = tr("%1 - filter: %2 - the rows could not be counted: %3").arg(title, filterText(), counted.reason);
        } else {
            // In one pass: a condition holds percent signs that a later arg() would take for its own.
            text = tr("%1 - filter: %2 - %3 of %4")
                       .arg(title, filterText(), QString::number(shown), KRowOperations::rowsText(total));
        }
    }
    m_widgets.status->setText(text);
    m_widgets.status->setToolTip(text);
}

QModelIndex KTableBrowser::currentIndex() const
{
    return m_widgets.table->currentIndex();
}

// Makes the cell current and scrolls to it. The model loads its rows in portions, so more are
// fetched until the row is there or none are left. A row past the end becomes the last one: row
// 500 of 300 rows gives 299. An empty table gives -1, hence an invalid index, and nothing happens.
void KTableBrowser::showRow(int row, int column)
{
    if (!m_model || row < 0)
        return;
    while (row >= m_model->rowCount() && m_model->canFetchMore())
        m_model->fetchMore();
    const QModelIndex index = m_model->index(qMin(row, m_model->rowCount() - 1), column);
    if (!index.isValid())
        return;
    m_widgets.table->setCurrentIndex(index);
    m_widgets.table->scrollTo(index);
}

void KTableBrowser::reselect()
{
    if (!m_model)
        return;
    // Taken before the reload, which resets the model and loses the current cell. Only its row and
    // column numbers are used afterwards, so the place is kept by position and not by record.
    const QModelIndex current = m_widgets.table->currentIndex();
    m_model->select();
    if (current.isValid())
        showRow(current.row(), current.column());
}

void KTableBrowser::filterBy(const QString &sql)
{
    // The user's own condition, applied as typed: that is what the SQL dialog is for.
    const QString condition = sql.trimmed();
    qDebug().noquote() << "filter:" << condition;
    if (!m_model)
        return;
    // An empty condition removes the filter, so an empty table is then no news to report. A
    // refused condition has already been reported by applyFilter().
    if (applyFilter(condition) && !condition.isEmpty() && m_model->rowCount() == 0)
        KModal::information(m_window, tr("Notice"),
                            tr("No row of the table %1 matches the condition\n%2").arg(m_shownTitle, condition));
}

// Needs a shown table; the callers check m_model first. Returns whether the database accepted the
// condition.
bool KTableBrowser::applyFilter(const QString &condition, const QString &caption)
{
    const QString previous = m_model->filter();
    const QString previousCaption = m_filterCaption;
    // Set before the filter, because the reload updates the status line, which reads the caption
    // through filterText().
    m_filterCaption = caption;
    m_model->setFilter(condition);
    // setFilter() returns nothing, so select() is what tells whether the condition was accepted.
    if (m_model->select())
        return true;
    m_filterCaption = previousCaption;
    // An empty view would look like "no row matches": the previous rows stay.
    const QString reason = m_model->lastError().text();
    m_model->setFilter(previous);
    // The refused query is no longer active, and setFilter() reloads only an active one, so the
    // rows come back through this call.
    m_model->select();
    KModal::warning(m_window, tr("Warning"),
                    tr("The database refused the condition\n%1\n\n%2\n\nThe table shows the rows it showed before.")
                        .arg(condition, reason));
    return false;
}

QString KTableBrowser::filterText() const
{
    if (!m_filterCaption.isEmpty())
        return m_filterCaption;
    return m_model ? m_model->filter().simplified() : QString();
}

void KTableBrowser::find()
{
    if (!m_model)
        return;
    const QModelIndex current = m_widgets.table->currentIndex();
    QString field;
    // The current cell decides the column. Filtering resets the model and loses that cell, so the
    // column of the last search serves for the next one, provided the table now shown has it.
    if (current.isValid())
        field = m_model->headerData(current.column(), Qt::Horizontal, Qt::DisplayRole).toString();
    else if (m_model->record().contains(m_lastFindField))
        field = m_lastFindField;
    if (field.isEmpty()) {
        KModal::information(m_window, tr("Find"), tr("Click a cell of the column to search in first."));
        return;
    }

    KInputNameWidget input(QString(), tr("Find"), tr("Find Key:"), nullptr);
    input.exec();
    if (input.result() != QDialog::Accepted)
        return;
    const QString key = input.inputText.trimmed();
    if (key.isEmpty())
        return;

    m_lastFindField = field;
    // The search is itself a filter and replaces the one in force; it does not narrow it further.
    if (applyFilter(KRowOperations::containsCondition(field, key)) && m_model->rowCount() == 0)
        KModal::information(m_window, tr("Find"),
                            tr("No row of the table %1 holds \"%2\" in the column %3.").arg(m_shownTitle, key, field));
}

void KTableBrowser::clearFilter()
{
    if (m_model)
        applyFilter(QString());
}

KResult KTableBrowser::dropFurtherTable(const QString &name)
{
    // SQLite refuses to drop a table while a statement of the connection is
    // still reading: the shown model lets go of the dropped table, and reads
    // any other table to its end.
    const bool showsDroppedTable = m_model && m_model->tableName().compare(name, Qt::CaseInsensitive) == 0;
    if (showsDroppedTable) {
        m_model->clear();
    } else if (m_model) {
        while (m_model->canFetchMore())
            m_model->fetchMore();
    }
    const KResult dropped = m_session.dropFurtherTable(name);
    // Read again whatever the outcome, so the list matches what the scheme holds.
    refreshFurtherTables();
    // After a refused drop this brings the rows back, though without their filter, which clear()
    // removed. After a successful one the table has no columns, and the status line says that it
    // is not in the scheme.
    if (showsDroppedTable) {
        m_model->setTable(name);
        m_model->select();
    }
    return dropped;
}
