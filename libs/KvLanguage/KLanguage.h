#pragma once

#include <QString>

// The text to show for an English source text. Translations come from any Qt
// translator installed for the "KvLanguage" context; without one the source
// text is returned unchanged.
QString TranslateString(const QString &source);
