/*
 * Finds the key pair for S3 requests in the environment or, failing that, in one profile of an
 * INI-style file. resolve decides between the two and picks the profile name; fromFile parses the
 * file line by line and hands over a pair only when it is complete. Both record the origin for
 * messages.
 */
#include "KAwsCredentials.h"
#include "KOssBackend.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

// A variable that is unset and one that holds only blanks both give an empty string, so callers
// need a single test.
QString environment(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name)).trimmed();
}

QString sharedCredentialsFile()
{
    const QString configured = environment("AWS_SHARED_CREDENTIALS_FILE");
    // No shell expands the value, so a leading "~/" is resolved here: "~/keys/s3" becomes keys/s3
    // in the home folder. Other forms are used as they stand.
    if (!configured.isEmpty())
        return configured.startsWith(QLatin1String("~/")) ? QDir::home().filePath(configured.mid(2)) : configured;
    return QDir::home().filePath(QStringLiteral(".aws/credentials"));
}

}

KAwsCredentials::KAwsCredentials(const QString &accessKeyId, const QString &secretAccessKey, const QString &sessionToken)
    : m_accessKeyId(accessKeyId)
    , m_secretAccessKey(secretAccessKey)
    , m_sessionToken(sessionToken)
{
}

KResult KAwsCredentials::resolve(const QString &profile, KAwsCredentials *credentials)
{
    const QString keyId = environment("AWS_ACCESS_KEY_ID");
    const QString secret = environment("AWS_SECRET_ACCESS_KEY");
    // Half a pair counts as none: with only the key id set, the search goes on in the file and the
    // two sources are never mixed.
    if (!keyId.isEmpty() && !secret.isEmpty()) {
        *credentials = KAwsCredentials(keyId, secret, environment("AWS_SESSION_TOKEN"));
        credentials->m_origin = QStringLiteral("environment");
        return KResult::success();
    }
    QString name = environment("AWS_PROFILE");
    if (name.isEmpty())
        name = profile.isEmpty() ? QStringLiteral("default") : profile;
    return fromFile(sharedCredentialsFile(), name, credentials);
}

// The file's syntax: "[profile]" lines, "key = value" lines, comments after '#' or ';'.
KResult KAwsCredentials::fromFile(const QString &path, const QString &profile, KAwsCredentials *found)
{
    *found = KAwsCredentials();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return KResult::failure(KOssBackend::tr("No S3 credentials: AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY are not set "
                                                "and the credentials file %1 cannot be read")
                                    .arg(QDir::toNativeSeparators(path)),
                                KResult::Kind::NotFound);
    QTextStream stream(&file);
    // Qt 6's streams read UTF-8 unless told otherwise; Qt 5's the locale's encoding.
#if QT_VERSION_MAJOR < 6
    stream.setCodec("UTF-8");
#endif
    // Filled apart from *found, so that a failure below leaves the caller with empty credentials
    // instead of half a pair.
    KAwsCredentials credentials;
    bool inProfile = false;
    bool profileFound = false;
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // The name must match exactly, letter case included: "[ dev ]" selects "dev", "[Dev]"
            // does not. Any other header ends the profile.
            inProfile = line.mid(1, line.size() - 2).trimmed() == profile;
            // Stays true after the profile ends, so that the failure text can tell an incomplete
            // profile from a missing one.
            profileFound = profileFound || inProfile;
            continue;
        }
        // The first '=' splits the line, so a value may contain more of them. A line that starts
        // with '=' has no key and is skipped.
        const int equals = line.indexOf(QLatin1Char('='));
        if (!inProfile || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed().toLower();
        const QString value = line.mid(equals + 1).trimmed();
        // A key that occurs twice in the profile takes its last value.
        if (key == QLatin1String("aws_access_key_id"))
            credentials.m_accessKeyId = value;
        else if (key == QLatin1String("aws_secret_access_key"))
            credentials.m_secretAccessKey = value;
        else if (key == QLatin1String("aws_session_token"))
            credentials.m_sessionToken = value;
    }
    const QString where = QDir::toNativeSeparators(path);
    if (!credentials.isValid())
        return KResult::failure(profileFound ? KOssBackend::tr("The profile \"%1\" of %2 lacks aws_access_key_id or aws_secret_access_key")
                                                   .arg(profile, where)
                                             : KOssBackend::tr("The credentials file %1 has no profile \"%2\"").arg(where, profile),
                                KResult::Kind::NotFound);
    credentials.m_origin = QStringLiteral("profile \"%1\" of %2").arg(profile, where);
    *found = credentials;
    return KResult::success();
}
