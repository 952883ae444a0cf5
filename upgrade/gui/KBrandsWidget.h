#pragma once

#include "KBrandOverview.h"

#include <QStringList>
#include <QVector>
#include <QWidget>

#include <atomic>

namespace Ui {
class KBrandsWidget;
}
class KOssFunc;
class QThread;

// The page "Brands": every brand's released, test and previous versions, the
// time of the release, whether the released package is stored as its record
// says, and the number of splash images, read a few brands at a time on a
// thread of its own while a progress bar counts them. Old packages of the
// selected brand can be pruned from here: the list comes first, then the
// question.
class KBrandsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit KBrandsWidget(QWidget *parent = nullptr);
    ~KBrandsWidget() override;

    // The storage client that prunes; the window sets it before the page is shown.
    void setStorage(KOssFunc *storage) { m_storage = storage; }
    // The brands to show; read at the next refresh.
    void setBrands(const QStringList &brands);
    bool isReading() const { return m_reader != nullptr; }
    const QVector<KBrandStatus> &statuses() const { return m_statuses; }

signals:
    // A refresh has ended and the table shows its result.
    void refreshed();

public slots:
    void refresh();

private slots:
    void on_pushButton_Refresh_clicked();
    void on_pushButton_Prune_clicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showProgress(int done, int total);
    void showStatuses();
    QString selectedBrand() const;
    void prune(const QString &brand);

    Ui::KBrandsWidget *ui;
    KOssFunc *m_storage = nullptr;
    QStringList m_brands;
    QVector<KBrandStatus> m_statuses;
    QThread *m_reader = nullptr;
    std::atomic<bool> m_stopping{false};
    bool m_readOnce = false;
    KPackageDigests m_digests;
};
