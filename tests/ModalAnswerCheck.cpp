// Linked into every suite: an answer queued for a KModal box that never came
// fails the test that queued it, since that test did not see what it meant to.
#include "KModal.h"

#include <QTest>

namespace {

QString describe(const QList<KModal::Shown> &shown)
{
    if (shown.isEmpty())
        return QStringLiteral("no box was shown");
    QStringList boxes;
    for (const KModal::Shown &box : shown)
        boxes.append(QStringLiteral("\"%1\": \"%2\"").arg(box.title, box.text));
    return QStringLiteral("boxes shown: ") + boxes.join(QStringLiteral("; "));
}

const bool installed = [] {
    KModal::TestHook::setUnusedAnswersHandler([](const QList<QVariant> &unused, const QList<KModal::Shown> &shown) {
        QStringList answers;
        for (const QVariant &answer : unused)
            answers.append(answer.isValid() ? answer.toString() : QStringLiteral("<cancel>"));
        const QString message = QStringLiteral("%1 queued KModal answer(s) left unused (%2); %3")
                                    .arg(unused.size())
                                    .arg(answers.join(QStringLiteral(", ")), describe(shown));
        QTest::qFail(message.toUtf8().constData(), __FILE__, __LINE__);
    });
    return true;
}();

}
