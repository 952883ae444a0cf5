/*
 * Turns a whole text file into a sheet of cells in a single pass over its characters. readSheet()
 * loads and decodes the file, asks separatorOf() which character splits the fields, then walks the
 * text with a quoted flag, the current field and a row and column counted from 1. Any failure
 * before that walk sets the error text and returns null.
 */
#include "KCsvReader.h"

#include "KSheetCells.h"

#include <QFile>
#include <QTextCodec>

namespace {

// A file larger than this is no list to import.
constexpr qint64 kMaxFileBytes = qint64(512) * 1024 * 1024;

}

KCsvReader::KCsvReader(const QString &path, int columnLimit)
    : m_path(path)
    , m_columnLimit(columnLimit)
{
}

// Each quote flips the state, so a doubled quote flips it twice and changes nothing. In a tie the
// comma wins over both others, and the semicolon over the tab: "a;b,c" is split at the comma,
// "a;b;c,d" at the semicolons.
QChar KCsvReader::separatorOf(const QString &text)
{
    int commas = 0;
    int semicolons = 0;
    int tabs = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            break;
        else if (c == QLatin1Char(','))
            ++commas;
        else if (c == QLatin1Char(';'))
            ++semicolons;
        else if (c == QLatin1Char('\t'))
            ++tabs;
    }
    if (semicolons > commas && semicolons >= tabs)
        return QLatin1Char(';');
    if (tabs > commas)
        return QLatin1Char('\t');
    return QLatin1Char(',');
}

std::unique_ptr<KExcelSheet> KCsvReader::readSheet()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = tr("Cannot open %1: %2").arg(m_path, file.errorString());
        return nullptr;
    }
    // Checked before reading, since the file is then held in memory whole, as bytes and as decoded
    // text.
    if (file.size() > kMaxFileBytes) {
        m_error = tr("%1 is too large to import (more than %2 MB).").arg(m_path).arg(kMaxFileBytes / (1024 * 1024));
        return nullptr;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_error = tr("Cannot read %1: %2").arg(m_path, file.errorString());
        return nullptr;
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0) {
        m_error = tr("%1 is not UTF-8 text: save it as \"CSV UTF-8\" and try again.").arg(m_path);
        return nullptr;
    }

    const QChar separator = separatorOf(text);
    auto cells = std::make_unique<KSheetCells>();
    int row = 1;
    int column = 1;
    QString field;
    bool quoted = false;
    // An empty field is not stored but still advances the column, so "a,,b" puts b in column 3.
    // Columns above the limit are dropped in the same way.
    const auto endField = [&]() {
        if (!field.isEmpty() && (m_columnLimit <= 0 || column <= m_columnLimit))
            cells->add(row, column, field);
        field.clear();
        ++column;
    };
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes separators and line breaks are plain text. A doubled quote adds one
            // quote and skips its partner; a single one ends the quoted part.
            if (c != QLatin1Char('"'))
                field += c;
            else if (i + 1 < size && text.at(i + 1) == QLatin1Char('"'))
                field += text.at(++i);
            else
                quoted = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == separator) {
            endField();
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // A CR LF pair counts as one line break. An empty line still advances the row, so row
            // numbers follow the breaks outside quotes.
            if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endField();
            ++row;
            column = 1;
        } else {
            field += c;
        }
    }
    // Stores the last field of a text that does not end in a line break.
    if (!field.isEmpty() || column > 1)
        endField();
    cells->finish();
    return cells;
}
