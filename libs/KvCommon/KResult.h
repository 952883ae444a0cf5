#pragma once

#include <QString>

// The outcome of one step of work: on failure, which step failed, on which
// object (a file, a table, a storage key) and why, ready to be shown.
struct KResult
{
    bool ok = true;
    QString step;
    QString object;
    QString reason;

    static KResult success() { return KResult(); }
    static KResult failure(const QString &step, const QString &object, const QString &reason)
    {
        return KResult{false, step, object, reason};
    }

    explicit operator bool() const { return ok; }

    // "step: object: reason", leaving out the parts that are empty.
    QString message() const
    {
        QString text;
        for (const QString &part : {step, object, reason}) {
            if (part.isEmpty())
                continue;
            if (!text.isEmpty())
                text += QStringLiteral(": ");
            text += part;
        }
        return text;
    }
};
