/*
 * Picks the table for the selected language, loads it into a new storage and keeps that storage in
 * a map keyed by its class. The load publishes the storage through a raw global pointer, so the
 * map's ownership keeps that pointer valid. Init does this once; Reload repeats it and swaps the
 * map's entry only after the load has succeeded.
 */
#include "localisation/GTXTManager.hpp"

#include "localisation/GTXTStorageLoc.hpp"
#include "localisation/TXTFactory.hpp"

#include <typeinfo>

namespace glintway {

GTXTManager& GTXTManager::GetInstance() {
    if (!mInstance) {
        // The constructor is private, so std::make_unique could not reach it.
        mInstance.reset(new GTXTManager());
    }
    return *mInstance;
}

void GTXTManager::Init() {
    if (mDataDic) {
        return;
    }
    // Made before the load, so a table that fails to load is not tried again.
    mDataDic.emplace();
    const GTXTStorageLoc::ELanguage language = GTXTStorageLoc::InitLanguage();
    const std::string path = "loc/loc_" + std::string(GTXTStorageLoc::LanguageName(language));
    auto storage = std::make_shared<GTXTStorageLoc>();
    const TXTFactory::TXTloc templateRow;
    TXTFactory::ResourcesLoad(path, *storage, templateRow);
    mDataDic->emplace(std::type_index(typeid(GTXTStorageLoc)), std::move(storage));
}

void GTXTManager::Reload() {
    // mDataDic still owns this storage while the new one loads, so a failed load can point back to
    // it.
    GTXTStorageLoc* before = GTXTStorageLoc::Instance;
    const GTXTStorageLoc::ELanguage language = GTXTStorageLoc::InitLanguage();
    const std::string path = "loc/loc_" + std::string(GTXTStorageLoc::LanguageName(language));
    auto storage = std::make_shared<GTXTStorageLoc>();
    const TXTFactory::TXTloc templateRow;
    try {
        TXTFactory::ResourcesLoad(path, *storage, templateRow);
    } catch (...) {
        GTXTStorageLoc::Instance = before;
        throw;
    }
    if (!mDataDic) {
        mDataDic.emplace();
    }
    (*mDataDic)[std::type_index(typeid(GTXTStorageLoc))] = std::move(storage);
}

} // namespace glintway
