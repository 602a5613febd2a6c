/*
 * Keeps the loaded texts by id and answers lookups, with optional argument formatting. TxtComplete
 * fills the index and then publishes the storage; Get finds the text, turns its escaped line
 * breaks into real ones and, if arguments are present, translates the placeholders for fmt and
 * formats. The language functions map the system language to the name that selects the table.
 */
#include "localisation/GTXTStorageLoc.hpp"

#include "engine/Log.hpp"
#include "engine/World.hpp"

#include <fmt/args.h>
#include <fmt/format.h>

namespace glintway {

namespace {

// The composite format in fmt's terms. Only the composite format's own fields
// pass: "{N}", "{{" and "}}". fmt would also take its own options, and
// "{0:999999999}" in a table text pads the result to a gigabyte per field;
// "{}" would number arguments on its own. An index may have leading zeros
// ("{01}" is argument 1), which fmt does not take: they are dropped.
std::string compositeToFmt(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            if (i + 1 < text.size() && text[i + 1] == '{') {
                out += "{{";
                ++i;
                continue;
            }
            std::size_t end = i + 1;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
                ++end;
            }
            // Rejects three cases: no digits, as in "{}"; text that ends before the brace closes,
            // as in "{0"; and anything else after the digits, as in "{0:9}".
            if (end == i + 1 || end == text.size() || text[end] != '}') {
                throw fmt::format_error(fmt::format("a placeholder at offset {} is not {{N}}", i));
            }
            // Stops at the last digit, so "{00}" becomes "{0}" and not an empty field, and "{01}"
            // becomes "{1}".
            std::size_t digits = i + 1;
            while (digits + 1 < end && text[digits] == '0') {
                ++digits;
            }
            out += '{';
            out += text.substr(digits, end - digits);
            out += '}';
            // Moves to the closing brace, which the loop then steps over; otherwise it would be
            // read as an unmatched one.
            i = end;
        } else if (text[i] == '}') {
            if (i + 1 >= text.size() || text[i + 1] != '}') {
                throw fmt::format_error(fmt::format("unmatched '}}' at offset {}", i));
            }
            out += "}}";
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

// The comparison matters because a storage that loaded later may have taken Instance over, and
// that one must stay published.
GTXTStorageLoc::~GTXTStorageLoc() {
    // Never leave the published pointer dangling.
    if (Instance == this) {
        Instance = nullptr;
    }
}

void GTXTStorageLoc::TxtComplete(std::vector<std::unique_ptr<GTXT>> dataList) {
    mDataDic.reserve(mDataDic.size() + dataList.size());
    for (auto& row : dataList) {
        auto* loc = dynamic_cast<TXTFactory::TXTloc*>(row.get());
        if (loc == nullptr) {
            continue;
        }
        // The index is not cleared first, so ids from an earlier call count as duplicates too.
        if (mDataDic.contains(loc->id)) {
            engine::logError("Found DUPLICATE id: " + loc->id);
            continue;
        }
        // The key needs a string of its own, because the row is moved into the map together with
        // its id.
        std::string id = loc->id;
        mDataDic.emplace(std::move(id), std::move(*loc));
    }
    // Set last, so the index is already filled when the storage becomes reachable through
    // Instance.
    Instance = this;
}

std::string GTXTStorageLoc::Get(const std::string& id,
                                const std::optional<std::vector<std::string>>& objs) const {
    const auto it = mDataDic.find(id);
    if (it == mDataDic.end()) {
        engine::logError("Not found loc string for id = " + id);
        // Returned as it is, without line-break handling or formatting, even when arguments were
        // passed.
        return id;
    }
    // Done before formatting, so a backslash-n inside an argument stays as it is. Offsets in
    // format errors count in this cleaned text.
    std::string text = CleanStr(it->second.val);
    if (!objs) {
        return text;
    }
    fmt::dynamic_format_arg_store<fmt::format_context> args;
    args.reserve(objs->size(), 0);
    for (const std::string& o : *objs) {
        args.push_back(o);
    }
    try {
        return fmt::vformat(compositeToFmt(text), args);
    } catch (const fmt::format_error& e) {
        // Name the id: the text alone rarely tells which label is broken.
        throw fmt::format_error(fmt::format("loc string \"{}\": {}", id, e.what()));
    }
}

std::string GTXTStorageLoc::Get(const std::string& id, std::initializer_list<std::string> objs) const {
    // in_place makes the optional hold a list even when it is empty, so Get(id, {}) still formats
    // and turns "{{" into "{", unlike Get(id).
    return Get(id, std::optional<std::vector<std::string>>(std::in_place, objs));
}

std::string GTXTStorageLoc::CleanStr(const std::string& str) {
    if (str.find("\\n") == std::string::npos) {
        return str;
    }
    std::string out;
    out.reserve(str.size());
    for (std::size_t i = 0; i < str.size(); ++i) {
        // The bounds test keeps a backslash at the very end as plain text. Of two backslashes
        // followed by n, the first is copied and the second forms the line break.
        if (str[i] == '\\' && i + 1 < str.size() && str[i + 1] == 'n') {
            out.push_back('\n');
            ++i;
        } else {
            out.push_back(str[i]);
        }
    }
    return out;
}

GTXTStorageLoc::ELanguage GTXTStorageLoc::LanguageFor(engine::SystemLanguage system) {
    switch (system) {
    case engine::SystemLanguage::ChineseSimplified:
        return ELanguage::zh;
    case engine::SystemLanguage::ChineseTraditional:
        return ELanguage::zh_tw;
    default:
        return ELanguage::en;
    }
}

GTXTStorageLoc::ELanguage GTXTStorageLoc::InitLanguage() {
    // Needs a current world, since the system language is read from its application.
    languageType = LanguageFor(engine::World::current().application().systemLanguage());
    return languageType;
}

std::string_view GTXTStorageLoc::LanguageName(ELanguage language) {
    switch (language) {
    case ELanguage::en:
        return "en";
    case ELanguage::zh:
        return "zh";
    case ELanguage::zh_tw:
        return "zh_tw";
    case ELanguage::jp:
        return "jp";
    case ELanguage::ko:
        return "ko";
    case ELanguage::fr:
        return "fr";
    case ELanguage::ru:
        return "ru";
    case ELanguage::de:
        return "de";
    case ELanguage::ar:
        return "ar";
    }
    // Reached only by a number outside the enumerators; English is the fallback, as in
    // LanguageFor.
    return "en";
}

} // namespace glintway
