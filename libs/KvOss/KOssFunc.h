#pragma once

#include "KOssBackend.h"
#include "KOssSettings.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

// The object-storage client: one shared instance, backed by the storage
// service that the settings choose.
class KOssFunc
{
public:
    static KOssFunc *getOssFunc();
    static void resetOssFunc();
    // Settings for the next getOssFunc() that creates the client.
    static void configure(const KOssSettings &settings);

    bool get_all_objects_in_buket(std::string folder, std::vector<std::string> &names, std::string suffix);
    bool get_object_to_file(std::string key, std::string filePath);
    bool put_object_from_file(std::string key, std::string filePath);
    bool renameObject(std::string key, std::string newKey);
    bool delete_object(std::string key);
    std::string getPacketUrlPrefix();

    // Why the last call failed, for the user.
    QString lastError() const;
    // Reports the progress of the following transfers; null stops reporting.
    void setProgressHandler(const KOssProgress &progress);

private:
    explicit KOssFunc(std::unique_ptr<KOssBackend> backend);

    std::unique_ptr<KOssBackend> m_backend;
    KOssProgress m_progress;
};
