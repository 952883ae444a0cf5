// Writes an ".xlsx" workbook for the tests with libxlsxwriter. It runs as a
// program of its own because libxlsxwriter and QuaZip both carry minizip's
// functions, which cannot share one process.
//
// Usage: kv_make_xlsx <workbook.xlsx> <description.json>
// The description: {"constantMemory": bool, "sheets": [{"name": text,
//   "rows": [[cell, ...], ...], "generatedRows": n}]}. A cell is null (empty),
// a text, a number, a boolean, or {"number": n, "format": code} /
// {"number": n, "formatIndex": id} / {"datetime": "yyyy-MM-ddThh:mm:ss", ...}.
// generatedRows appends rows "KEY<i>", i and three texts of padding.

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <xlsxwriter.h>

#include <cstdio>

namespace {

// Makes a new format at each call, which the workbook owns and frees when it is closed. "format"
// wins when both keys are present, and null stands for the default format.
lxw_format *formatOf(lxw_workbook *workbook, const QJsonObject &cell)
{
    if (cell.contains(QStringLiteral("format"))) {
        lxw_format *format = workbook_add_format(workbook);
        format_set_num_format(format, cell.value(QStringLiteral("format")).toString().toUtf8().constData());
        return format;
    }
    if (cell.contains(QStringLiteral("formatIndex"))) {
        lxw_format *format = workbook_add_format(workbook);
        // The index selects a number format built into the file format instead of a code written
        // out. Only its low eight bits survive the cast, so 256 would become 0.
        format_set_num_format_index(format, static_cast<uint8_t>(cell.value(QStringLiteral("formatIndex")).toInt()));
        return format;
    }
    return nullptr;
}

// Picks the library call by the JSON type. A null matches no branch, so nothing is written and the
// cell stays empty.
void writeCell(lxw_workbook *workbook, lxw_worksheet *sheet, lxw_row_t row, lxw_col_t column, const QJsonValue &cell)
{
    if (cell.isString()) {
        // The UTF-8 bytes live only until the end of this statement, which is enough because the
        // library makes its own copy.
        worksheet_write_string(sheet, row, column, cell.toString().toUtf8().constData(), nullptr);
    } else if (cell.isDouble()) {
        worksheet_write_number(sheet, row, column, cell.toDouble(), nullptr);
    } else if (cell.isBool()) {
        worksheet_write_boolean(sheet, row, column, cell.toBool() ? 1 : 0, nullptr);
    } else if (cell.isObject()) {
        const QJsonObject object = cell.toObject();
        lxw_format *format = formatOf(workbook, object);
        // "datetime" takes precedence over "number" when an object has both.
        if (object.contains(QStringLiteral("datetime"))) {
            const QDateTime when = QDateTime::fromString(object.value(QStringLiteral("datetime")).toString(), Qt::ISODate);
            // "2024-03-05T06:07:08" fills this with 2024, 3, 5, 6, 7 and 8. A workbook stores a
            // date as a number of days, so without a format the cell shows a plain number.
            lxw_datetime value = {when.date().year(), static_cast<uint8_t>(when.date().month()),
                                  static_cast<uint8_t>(when.date().day()), static_cast<uint8_t>(when.time().hour()),
                                  static_cast<uint8_t>(when.time().minute()), static_cast<double>(when.time().second())};
            worksheet_write_datetime(sheet, row, column, &value, format);
        } else {
            worksheet_write_number(sheet, row, column, object.value(QStringLiteral("number")).toDouble(), format);
        }
    }
}

}

// Builds the workbook sheet by sheet from the description and ends with 2 for a wrong number of
// arguments, 1 when reading, creating or closing fails, and 0 otherwise.
int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kv_make_xlsx <workbook.xlsx> <description.json>\n");
        return 2;
    }
    QFile descriptionFile(QString::fromLocal8Bit(argv[2]));
    if (!descriptionFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    // Text that is not a JSON object gives an empty description. No sheet is added then, and
    // libxlsxwriter puts in a default one when it closes the workbook.
    const QJsonObject description = QJsonDocument::fromJson(descriptionFile.readAll()).object();

    lxw_workbook_options options = {};
    // Constant-memory mode keeps just the current row, so rows have to be written from top to
    // bottom. Both loops below do so, and a change to them must keep that order.
    options.constant_memory = description.value(QStringLiteral("constantMemory")).toBool() ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *workbook = workbook_new_opt(argv[1], &options);
    if (!workbook)
        return 1;
    for (const QJsonValue &sheetValue : description.value(QStringLiteral("sheets")).toArray()) {
        const QJsonObject sheetDescription = sheetValue.toObject();
        const QByteArray name = sheetDescription.value(QStringLiteral("name")).toString().toUtf8();
        // A null name lets the library choose one, such as "Sheet1".
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, name.isEmpty() ? nullptr : name.constData());
        const QJsonArray rows = sheetDescription.value(QStringLiteral("rows")).toArray();
        // Declared outside the loop because the generated rows continue from where it stops.
        lxw_row_t row = 0;
        for (; row < static_cast<lxw_row_t>(rows.size()); ++row) {
            const QJsonArray cells = rows.at(static_cast<int>(row)).toArray();
            for (int column = 0; column < cells.size(); ++column)
                writeCell(workbook, sheet, row, static_cast<lxw_col_t>(column), cells.at(column));
        }
        const int generated = sheetDescription.value(QStringLiteral("generatedRows")).toInt();
        // With 3 given rows and generatedRows 2, "KEY0" lands at row index 3 and "KEY1" at 4: i
        // counts from 0 while row carries on.
        for (int i = 0; i < generated; ++i, ++row) {
            worksheet_write_string(sheet, row, 0, QByteArray("KEY").append(QByteArray::number(i)).constData(), nullptr);
            worksheet_write_number(sheet, row, 1, i, nullptr);
            for (lxw_col_t column = 2; column < 5; ++column)
                worksheet_write_string(sheet, row, column, "padding padding padding", nullptr);
        }
    }
    // Closing is what assembles the file, so a path that cannot be written shows up here. It also
    // frees the workbook with its sheets and formats.
    return workbook_close(workbook) == LXW_NO_ERROR ? 0 : 1;
}
