#pragma once

#include <QtGlobal>

#include <functional>

// Told the work done so far and its total; returning false asks the work to
// stop. Work that cannot stop halfway goes on and ignores the answer.
using KProgressCallback = std::function<bool(qint64 done, qint64 total)>;
