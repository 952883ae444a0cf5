#pragma once

#include <QString>

// Writes a complete data folder for KvOemConfig and KvUpgrade: the master
// product database, config/oem.json, product pictures and schemes.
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
    bool writeUpgradeExample(const QString &folder);
    bool fail(const QString &error);

    DemoDataOptions m_options;
    QString m_error;
};
