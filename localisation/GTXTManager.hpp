#pragma once

#include "localisation/GTXTStorage.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>

namespace glintway {

// Loads the localised strings once per process.
class GTXTManager {
public:
    GTXTManager(const GTXTManager&) = delete;
    GTXTManager& operator=(const GTXTManager&) = delete;

    [[nodiscard]] static GTXTManager& GetInstance();

    // Selects the language and loads "loc/loc_<name>" into a GTXTStorageLoc,
    // which publishes itself as GTXTStorageLoc::Instance. Later calls do
    // nothing, also after a load that threw: the table is not retried and the
    // language is not chosen again while the process lives.
    void Init();
    // The player chose another language: selects it again (from the
    // application's language) and loads its table. The table loaded before
    // stays published if the new one fails to load.
    void Reload();

    inline static const std::string TXT_EXTENSION = ".xtxt";

    // The loaded storages by class; absent until Init runs.
    std::optional<std::map<std::type_index, std::shared_ptr<GTXTStorage>>> mDataDic;
    std::string dataPath;

private:
    GTXTManager() = default;

    inline static std::unique_ptr<GTXTManager> mInstance;
};

} // namespace glintway
