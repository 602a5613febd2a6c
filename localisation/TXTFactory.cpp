/*
 * Reads id/value tables from a file or an engine resource into a GTXTStorage. Both loaders pass a
 * TXTloc template and fillIdValue to GTXTStorage::ReadTXT, which does the parsing.
 */
#include "localisation/TXTFactory.hpp"

#include "engine/World.hpp"

#include <fmt/format.h>

#include <stdexcept>

namespace glintway {

void TXTFactory::fillIdValue(GTXT& row, const std::vector<std::string>& /*fieldsName*/,
                             const std::vector<std::string>& data) {
    // The reader's signature only promises a GTXT, so the row type is checked at run time; another
    // type throws before anything is written.
    auto* loc = dynamic_cast<TXTloc*>(&row);
    if (loc == nullptr) {
        throw std::invalid_argument("the id/value reader needs TXTloc rows");
    }
    // A line holding just "title" has size 1 and throws; an empty second field still counts and
    // gives an empty text.
    if (data.size() < 2) {
        throw std::runtime_error(
            fmt::format("text table line has {} field(s), an id and a value expected", data.size()));
    }
    loc->id = data[0];
    loc->val = data[1];
}

void TXTFactory::Load(const std::string& path, GTXTStorage& storage, const TXTloc& gtxt) {
    if (!mLoadExecuter) {
        mLoadExecuter = &TXTFactory::fillIdValue;
    }
    GTXTStorage::ReadTXT(path, storage, gtxt, mLoadExecuter);
}

void TXTFactory::ResourcesLoad(const std::string& resourcePath, GTXTStorage& storage, const TXTloc& gtxt) {
    if (!mResourcesLoadExecuter) {
        mResourcesLoadExecuter = &TXTFactory::fillIdValue;
    }
    // The bytes live only for this read.
    const std::vector<std::uint8_t> bytes =
        engine::World::current().application().loadResource(resourcePath, GTXTStorage::kMaxTableBytes);
    GTXTStorage::ReadTXT(bytes, storage, gtxt, mResourcesLoadExecuter);
}

} // namespace glintway
