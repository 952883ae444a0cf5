#include "DemoDataGenerator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Writes demo and benchmark data for KvOemConfig and KvUpgrade.");
    parser.addHelpOption();
    const QCommandLineOption out({"o", "out"}, "Folder to write.", "folder");
    const QCommandLineOption products("products", "Products in the master.", "count", "400");
    const QCommandLineOption seriesTables("series-tables", "Series tables in the master.", "count", "6");
    const QCommandLineOption rows("rows-per-series", "Rows of each series table.", "count", "40");
    const QCommandLineOption pictures("pictures", "Picture files in bmp/.", "count", "60");
    const QCommandLineOption schemes("schemes", "Scheme files in config/.", "count", "2");
    const QCommandLineOption missing("missing-products", "Products the first scheme lacks.", "count", "25");
    parser.addOptions({out, products, seriesTables, rows, pictures, schemes, missing});
    parser.process(app);

    QTextStream err(stderr);
    if (!parser.isSet(out)) {
        err << "kv_demo_data: --out is required\n";
        return 2;
    }
    DemoDataOptions options;
    options.outputFolder = parser.value(out);
    options.products = parser.value(products).toInt();
    options.seriesTables = parser.value(seriesTables).toInt();
    options.rowsPerSeries = parser.value(rows).toInt();
    options.pictures = parser.value(pictures).toInt();
    options.schemes = parser.value(schemes).toInt();
    options.productsMissingFromScheme = parser.value(missing).toInt();

    DemoDataGenerator generator(options);
    if (!generator.run()) {
        err << "kv_demo_data: " << generator.lastError() << "\n";
        return 1;
    }
    return 0;
}
