#pragma once

#include <QString>

// The outcome of one step of work: on failure, which step failed, on which
// object (a file, a table, a storage key), why, ready to be shown, and what
// kind of failure it was, for callers that act on it.
struct KResult
{
    enum class Kind {
        None,      // no failure
        NotFound,  // the object is not there
        Conflict,  // a condition on the object's current state did not hold
        TooLarge,  // the object exceeds the size the call allows
        Cancelled, // the user or the caller stopped the work
        Refused,   // a precondition does not hold: nothing was tried
        Other
    };

    bool ok = true;
    QString step;
    QString object;
    QString reason;
    Kind kind = Kind::None;

    static KResult success() { return KResult(); }
    static KResult failure(const QString &step, const QString &object, const QString &reason,
                           Kind kind = Kind::Other)
    {
        return KResult{false, step, object, reason, kind};
    }
    // A failure whose reason already says everything.
    static KResult failure(const QString &reason, Kind kind = Kind::Other)
    {
        return failure(QString(), QString(), reason, kind);
    }

    explicit operator bool() const { return ok; }
    bool is(Kind failureKind) const { return !ok && kind == failureKind; }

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
