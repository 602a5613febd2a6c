#pragma once

#include "localisation/GTXT.hpp"
#include "localisation/GTXTStorage.hpp"
#include "localisation/ReadRowExecuter.hpp"

#include <memory>
#include <string>

namespace glintway {

// Loads id/value tables: the first field of every data line is the id, the
// second its text; further fields are ignored.
class TXTFactory {
public:
    // The game's one row type.
    class TXTloc : public GTXT {
    public:
        std::string id;
        std::string val;

        [[nodiscard]] std::unique_ptr<GTXT> Clone() const override { return std::make_unique<TXTloc>(*this); }
    };

    TXTFactory() = delete;

    // Reads the table file at `path` (see GTXTStorage::ReadTXT for the errors).
    static void Load(const std::string& path, GTXTStorage& storage, const TXTloc& gtxt);
    // Reads the engine resource at `resourcePath` ("loc/loc_en"); a missing
    // one throws engine::ResourceError.
    static void ResourcesLoad(const std::string& resourcePath, GTXTStorage& storage, const TXTloc& gtxt);

private:
    // Fills a TXTloc from a line; fewer than two fields throws std::runtime_error.
    static void fillIdValue(GTXT& row, const std::vector<std::string>& fieldsName,
                            const std::vector<std::string>& data);

    // One handler per load operation, made on first use.
    inline static ReadRowExecuter mLoadExecuter;
    inline static ReadRowExecuter mResourcesLoadExecuter;
};

} // namespace glintway
