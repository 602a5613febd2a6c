#pragma once

#include "engine/SystemLanguage.hpp"
#include "localisation/GTXT.hpp"
#include "localisation/GTXTStorage.hpp"
#include "localisation/TXTFactory.hpp"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace glintway {

// The localised texts of the selected language, by id.
class GTXTStorageLoc : public GTXTStorage {
public:
    // The value's name is the table's suffix ("loc/loc_zh_tw"). Only en, zh and
    // zh_tw are ever selected.
    enum class ELanguage : std::int32_t {
        en = 0,
        zh = 1,
        zh_tw = 2,
        jp = 3,
        ko = 4,
        fr = 5,
        ru = 6,
        de = 7,
        ar = 8
    };

    GTXTStorageLoc() = default;
    GTXTStorageLoc(const GTXTStorageLoc&) = delete;
    GTXTStorageLoc& operator=(const GTXTStorageLoc&) = delete;
    ~GTXTStorageLoc() override;

    // Indexes the rows (the first of a duplicated id wins, the others are
    // logged) and publishes this storage as Instance.
    void TxtComplete(std::vector<std::unique_ptr<GTXT>> dataList) override;

    // The text of `id` with every backslash-n turned into a line break. With
    // `objs` present (an empty list counts) it is then a composite format:
    // "{0}", "{1}" ... take the arguments, "{{" and "}}" stand for braces; a
    // placeholder without an argument, a lone brace or anything else between
    // braces ("{}", "{0:>9}") throws fmt::format_error (a std::runtime_error).
    // Without `objs` the text is returned unformatted.
    // An id not in the table is logged and comes back as the text itself.
    [[nodiscard]] std::string Get(const std::string& id,
                                  const std::optional<std::vector<std::string>>& objs = std::nullopt) const;
    // Get(id, {}) and Get(id, {a, b}) land here: the arguments are present.
    [[nodiscard]] std::string Get(const std::string& id, std::initializer_list<std::string> objs) const;

    // Every two-character sequence backslash + "n" becomes a line feed.
    [[nodiscard]] static std::string CleanStr(const std::string& str);

    // Simplified Chinese -> zh, traditional Chinese -> zh_tw, everything else
    // (a Chinese that says neither included) -> en.
    [[nodiscard]] static ELanguage LanguageFor(engine::SystemLanguage system);
    // Sets languageType from the system language and returns it.
    static ELanguage InitLanguage();
    [[nodiscard]] static ELanguage GetLanguage() { return languageType; }
    // "en", "zh", "zh_tw", ...
    [[nodiscard]] static std::string_view LanguageName(ELanguage language);

    std::unordered_map<std::string, TXTFactory::TXTloc> mDataDic;

    // The storage that answers requests; empty until a table has loaded.
    inline static GTXTStorageLoc* Instance = nullptr;
    inline static ELanguage languageType = ELanguage::en;
};

} // namespace glintway
