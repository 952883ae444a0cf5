/*
 * Shows the state of each brand in a table and prunes old packages of the selected one. refresh()
 * starts a thread that reads the brands into a shared vector and posts its progress to the widget;
 * when the thread has finished, the result moves to m_statuses and showStatuses() fills the table.
 * m_reader is set for just that time and marks a read as running. Pruning runs on the GUI thread
 * in steps of plan, question and apply, and ends with a new refresh.
 */
#include "KBrandsWidget.h"

#include "KUpgradeSettings.h"
#include "ui_KBrandsWidget.h"

#include "KModal.h"
#include "KOssFunc.h"
#include "KPackagePruner.h"

#include <QApplication>
#include <QHeaderView>
#include <QThread>

namespace {

// The order must match the list of cells built in showStatuses(), which fills the columns by
// index.
enum Column { BrandColumn, StateColumn, ReleasedColumn, TestColumn, PreviousColumn, ReleasedAtColumn, CheckColumn, SplashColumn };

constexpr int kListedLines = 30;

// A failed read comes first, whatever state holds; a state other than the two named ones shows as
// having no version record.
QString stateText(const KBrandStatus &status)
{
    if (!status.isRead())
        return KBrandsWidget::tr("读取失败");
    if (status.state == QLatin1String("testing"))
        return KBrandsWidget::tr("测试中");
    if (status.state == QLatin1String("released"))
        return KBrandsWidget::tr("已发布");
    return KBrandsWidget::tr("无版本记录");
}

// None gives an empty cell and is not counted as a fault. The return after the switch serves only
// a value outside the enumerators.
QString checkText(KPackageCheck check)
{
    switch (check) {
    case KPackageCheck::None:
        return QString();
    case KPackageCheck::Verified:
        return KBrandsWidget::tr("一致");
    case KPackageCheck::Unrecorded:
        return KBrandsWidget::tr("记录无校验值");
    case KPackageCheck::Missing:
        return KBrandsWidget::tr("升级包缺失");
    case KPackageCheck::Mismatch:
        return KBrandsWidget::tr("与记录不一致");
    case KPackageCheck::Unreadable:
        return KBrandsWidget::tr("无法读取");
    }
    return QString();
}

// The first kListedLines lines, and how many more there are.
QString listed(const QStringList &lines)
{
    // With 45 lines the first 30 are shown and a last line says 15 more; with exactly 30 no such
    // line is added.
    QStringList shown = lines.mid(0, kListedLines);
    if (lines.size() > kListedLines)
        shown << KBrandsWidget::tr("……另有 %1 项").arg(lines.size() - kListedLines);
    return shown.join(QLatin1Char('\n'));
}

}

KBrandsWidget::KBrandsWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::KBrandsWidget)
    , m_digests(KPackageDigests::defaultPath())
{
    // setupUi() also connects the on_..._clicked slots by name, so renaming a button or its slot
    // on one side alone drops the connection without a compile error.
    ui->setupUi(this);
    ui->progressBar->setVisible(false);
    ui->spinBox_Keep->setValue(KPackagePruner::kDefaultKeep);
    ui->tableWidget_Brands->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->tableWidget_Brands->horizontalHeader()->setStretchLastSection(true);
}

KBrandsWidget::~KBrandsWidget()
{
    // The thread uses this and m_digests, so it has to end before the members go. The flag makes
    // the next progress callback return false, and wait() then blocks until the thread is done.
    // The finished handler no longer gets to run here, hence the direct delete.
    m_stopping = true;
    if (m_reader) {
        m_reader->wait();
        delete m_reader;
    }
    delete ui;
}

void KBrandsWidget::setBrands(const QStringList &brands)
{
    m_brands = brands;
}

void KBrandsWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing reads by itself; later ones keep the table as it is until a refresh
    // is asked for.
    if (!m_readOnce)
        refresh();
}

void KBrandsWidget::on_pushButton_Refresh_clicked()
{
    refresh();
}

void KBrandsWidget::refresh()
{
    // One read at a time: a call during a running one is dropped, not queued.
    if (m_reader)
        return;
    m_readOnce = true;
    ui->pushButton_Refresh->setEnabled(false);
    ui->pushButton_Prune->setEnabled(false);
    // A range of 0 to 0 would turn the bar into an endless busy animation, so an empty brand list
    // still gets a maximum of 1.
    ui->progressBar->setRange(0, qMax(1, m_brands.size()));
    ui->progressBar->setValue(0);
    ui->progressBar->setVisible(true);
    ui->label_Summary->setText(tr("正在读取 %1 个客牌……").arg(m_brands.size()));

    // The thread works on copies, so setBrands() may change m_brands while a read is running.
    const QStringList brands = m_brands;
    const KOssSettings settings = KOssFunc::sharedSettings();
    // Shared by the thread's function and the finished handler. The thread writes it and the
    // handler reads it only after the thread has ended, so it needs no lock.
    auto statuses = std::make_shared<QVector<KBrandStatus>>();
    m_reader = QThread::create([this, brands, settings, statuses] {
        KBrandOverview overview([settings] { return KOssFunc::create(settings); }, &m_digests);
        overview.setDeploymentSettings(KUpgradeSettings::deploymentSettingsPath());
        *statuses = overview.read(brands, [this](int done, int total) {
            // Called away from the GUI thread, where widgets must not be touched; the queued call
            // runs showProgress() in the widget's own thread.
            QMetaObject::invokeMethod(this, [this, done, total] { showProgress(done, total); }, Qt::QueuedConnection);
            return !m_stopping;
        });
    });
    connect(m_reader, &QThread::finished, this, [this, statuses] {
        m_reader->deleteLater();
        // Cleared before showStatuses(), which emits refreshed(), so a slot on that signal finds
        // isReading() false and can start another refresh.
        m_reader = nullptr;
        m_statuses = *statuses;
        showStatuses();
    });
    m_reader->start();
}

void KBrandsWidget::showProgress(int done, int total)
{
    ui->progressBar->setRange(0, qMax(1, total));
    ui->progressBar->setValue(done);
}

void KBrandsWidget::showStatuses()
{
    // Taken before the rows are resized and their items replaced, since the selection is read from
    // those items. The brand's row is selected again below, wherever it now stands.
    const QString previouslySelected = selectedBrand();
    QTableWidget *table = ui->tableWidget_Brands;
    table->setRowCount(m_statuses.size());
    int unread = 0;
    int faulty = 0;
    for (int row = 0; row < m_statuses.size(); ++row) {
        const KBrandStatus &status = m_statuses.at(row);
        const QString releasedAt = status.releasedAt.isValid()
                                       ? status.releasedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                       : QString();
        const QStringList cells{status.brand, stateText(status), status.released, status.test, status.previous,
                                releasedAt, checkText(status.check),
                                status.isRead() ? QString::number(status.splashImages) : QString()};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            if (column == SplashColumn)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(row, column, item);
        }
        // A brand is bad if it could not be read or its check is neither None nor Verified, so a
        // record without a checksum counts too.
        const bool bad = !status.isRead()
                         || (status.check != KPackageCheck::None && status.check != KPackageCheck::Verified);
        if (!status.isRead()) {
            ++unread;
            table->item(row, StateColumn)->setToolTip(status.read.reason);
        }
        if (bad) {
            ++faulty;
            // The red mark goes where the reason shows: the state for an unread brand, the check
            // for a read one. With 10 brands, 2 of them unread and 1 mismatched, faulty is 3 and
            // unread is 2.
            const int column = status.isRead() ? CheckColumn : StateColumn;
            table->item(row, column)->setForeground(Qt::red);
            if (status.isRead())
                table->item(row, column)->setToolTip(status.checkDetail);
        }
        // Red here points out a test in progress; it does not add to faulty.
        if (status.state == QLatin1String("testing"))
            table->item(row, TestColumn)->setForeground(Qt::red);
        if (status.brand == previouslySelected)
            table->selectRow(row);
    }
    ui->progressBar->setVisible(false);
    ui->pushButton_Refresh->setEnabled(true);
    ui->pushButton_Prune->setEnabled(!m_statuses.isEmpty());
    // When no brand at all could be read, the first one's reason stands for the storage as a
    // whole. The test for unread above 0 keeps an empty list out of this case.
    if (unread == m_statuses.size() && unread > 0)
        ui->label_Summary->setText(tr("无法读取存储：%1").arg(m_statuses.first().read.reason));
    else if (faulty > 0)
        ui->label_Summary->setText(tr("%1 个客牌，其中 %2 个有问题（见红色项，鼠标停留可看原因）").arg(m_statuses.size()).arg(faulty));
    else
        ui->label_Summary->setText(tr("%1 个客牌").arg(m_statuses.size()));
    emit refreshed();
}

QString KBrandsWidget::selectedBrand() const
{
    const QList<QTableWidgetItem *> selected = ui->tableWidget_Brands->selectedItems();
    if (selected.isEmpty())
        return QString();
    // The selection may start in another column, so the name is taken from the brand column of the
    // same row.
    const QTableWidgetItem *brand = ui->tableWidget_Brands->item(selected.first()->row(), BrandColumn);
    return brand ? brand->text() : QString();
}

void KBrandsWidget::on_pushButton_Prune_clicked()
{
    const QString brand = selectedBrand();
    if (brand.isEmpty()) {
        KModal::information(this, tr("清理旧升级包"), tr("请先在表中选择一个客牌。"));
        return;
    }
    prune(brand);
}

void KBrandsWidget::prune(const QString &brand)
{
    const QString title = tr("清理旧升级包");
    KPackagePruner pruner(m_storage, brand);
    pruner.setKeep(ui->spinBox_Keep->value());
    KPrunePlan plan;
    // plan() runs on the GUI thread and holds up the window meanwhile. The cursor is restored
    // before any message box opens.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const KResult planned = pruner.plan(plan);
    QApplication::restoreOverrideCursor();
    if (!planned) {
        KModal::critical(this, title, tr("无法列出客牌 %1 的升级包：\n%2").arg(brand, planned.message()));
        return;
    }
    QStringList kept;
    for (const KPrunePackage &package : qAsConst(plan.kept))
        kept << tr("%1（%2）").arg(package.key, package.namedBy);
    // Abandoned uploads alone are reason enough to go on; the package list in the question then
    // reads as none.
    if (plan.removable.isEmpty() && plan.abandonedUploads.isEmpty()) {
        KModal::information(this, title,
                            tr("客牌 %1 没有可清理的升级包：每个升级包都仍被引用。\n\n%2").arg(brand, listed(kept)));
        return;
    }
    QStringList removable;
    for (const KPrunePackage &package : qAsConst(plan.removable))
        removable << tr("%1（%2 字节）").arg(package.key).arg(package.size);
    QStringList uploads;
    for (const KOssPendingUpload &upload : qAsConst(plan.abandonedUploads))
        uploads << tr("%1（开始于 %2）").arg(upload.key, upload.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    // The list is filled in last, so a percent sign with a digit in a package key is not taken for
    // a placeholder.
    QString text = tr("客牌 %1 中以下 %2 个升级包（共 %3 字节）已没有任何记录引用，将被删除：\n%4")
                       .arg(brand)
                       .arg(plan.removable.size())
                       .arg(plan.removableBytes())
                       .arg(removable.isEmpty() ? tr("（无）") : listed(removable));
    if (!uploads.isEmpty())
        text += tr("\n\n以下超过一天未完成的上传将被中止：\n%1").arg(listed(uploads));
    if (!kept.isEmpty())
        text += tr("\n\n保留（仍被引用）：\n%1").arg(listed(kept));
    text += tr("\n\n是否删除？");
    // No is the default button, so pressing Enter deletes nothing; apply() is reached only by an
    // explicit Yes.
    if (KModal::question(this, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;

    KPruneOutcome outcome;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const KResult applied = pruner.apply(plan, outcome);
    QApplication::restoreOverrideCursor();
    // Built before applied is looked at, because an interrupted run may already have removed
    // packages, and the error box reports those as well.
    QString summary = tr("已删除 %1 个升级包，中止 %2 个未完成的上传。").arg(outcome.removed.size()).arg(outcome.aborted.size());
    if (!outcome.spared.isEmpty())
        summary += tr("\n以下升级包在列出后又被引用或重新上传，已保留：\n%1").arg(listed(outcome.spared));
    if (!applied)
        KModal::critical(this, title, tr("清理中断：%1\n\n%2").arg(applied.message(), summary));
    else
        KModal::information(this, title, summary);
    // Runs after a failure too, so the table is read anew whatever part of the plan was carried
    // out.
    refresh();
}
