#pragma once

#include "KOssBackend.h"

#include <QString>

// Reads what a download address serves, as a client of the bucket would get
// it: an "http" or "https" address through an anonymous GET (redirects
// followed), a "file" address from the file. The content is hashed as it
// arrives and not kept.
namespace KAddressReader {

struct Result
{
    bool ok = false;
    bool cancelled = false;
    KOssContentDigest digest;   // SHA-256 and size of what was served, when ok
    QString answer;             // when not ok: what the address answered, for people
};

// Gives up when no byte arrives for timeoutMs; progress may cancel.
Result read(const QString &address, const KProgressCallback &progress = KProgressCallback(), int timeoutMs = 60000);
}
