#pragma once

#include <QColor>
#include <QDir>
#include <QList>
#include <QString>

// Writes a complete data folder for KvOemConfig and KvUpgrade: the master
// product database, config/oem.json, product pictures, schemes, an Excel list
// and an old JSON file to import, the splash images of the bucket and a folder
// to make upgrade packages of. scripts/demo_folder.sh adds the released
// versions with kvupgrade.
struct DemoDataOptions
{
    QString outputFolder;
    int products = 400;
    int seriesTables = 6;
    int rowsPerSeries = 40;
    int pictures = 60;
    int schemes = 2;
    // Products of the master that the first scheme lacks, to be merged when it opens.
    int productsMissingFromScheme = 25;
};

class DemoDataGenerator
{
public:
    explicit DemoDataGenerator(const DemoDataOptions &options);
    bool run();
    QString lastError() const { return m_error; }

private:
    bool writeMaster(const QString &path);
    bool writeConfig(const QString &path);
    bool writePictures(const QString &folder);
    bool writeSchemes(const QString &masterPath, const QString &configFolder);
    bool writeBucket(const QString &bucketFolder);
    bool writeSplashImages(const QDir &bucket, const QString &brandFolder, const QList<QColor> &colours);
    bool writeUpgradeExample(const QString &folder);
    bool writeImportFiles(const QString &folder);
    bool fail(const QString &error);

    DemoDataOptions m_options;
    QString m_error;
};
