/*
 * Command line front end of the generator: turns the option texts into a DemoDataOptions and runs
 * the generator once. Exit code 0 means the folder was written, 1 that a step failed and 2 that no
 * output folder was given; both failures print a line to stderr.
 */
#include "DemoDataGenerator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes demo and benchmark data for KvOemConfig and KvUpgrade."));
    parser.addHelpOption();
    const QCommandLineOption out({QStringLiteral("o"), QStringLiteral("out")}, QStringLiteral("Folder to write."),
                                 QStringLiteral("folder"));
    // The default texts of the count options repeat those of DemoDataOptions and win over them,
    // since value() returns them for an absent option. A new default has to be set in both places.
    const QCommandLineOption products(QStringLiteral("products"), QStringLiteral("Products in the master."),
                                      QStringLiteral("count"), QStringLiteral("400"));
    const QCommandLineOption seriesTables(QStringLiteral("series-tables"),
                                          QStringLiteral("Series tables in the master."), QStringLiteral("count"),
                                          QStringLiteral("6"));
    const QCommandLineOption rows(QStringLiteral("rows-per-series"), QStringLiteral("Rows of each series table."),
                                  QStringLiteral("count"), QStringLiteral("40"));
    const QCommandLineOption pictures(QStringLiteral("pictures"), QStringLiteral("Picture files in bmp/."),
                                      QStringLiteral("count"), QStringLiteral("60"));
    const QCommandLineOption schemes(QStringLiteral("schemes"), QStringLiteral("Scheme files in config/."),
                                     QStringLiteral("count"), QStringLiteral("2"));
    const QCommandLineOption missing(QStringLiteral("missing-products"),
                                     QStringLiteral("Products the first scheme lacks."), QStringLiteral("count"),
                                     QStringLiteral("25"));
    parser.addOptions({out, products, seriesTables, rows, pictures, schemes, missing});
    // Ends the program itself for --help or an unknown option, so the code below sees only a
    // command line that parsed.
    parser.process(app);

    QTextStream err(stderr);
    if (!parser.isSet(out)) {
        err << "kv_demo_data: --out is required\n";
        return 2;
    }
    DemoDataOptions options;
    options.outputFolder = parser.value(out);
    // toInt() gives 0 for text that is not a number, so "--products x" means no products.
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
