#include "server/ApiRequest.hpp"

#include "contract/Identifiers.hpp"

#include "server/PlayerName.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <charconv>

namespace glintway::server {

namespace {

using nlohmann::json;

std::variant<json, ApiError> object(std::string_view body) {
    if (body.size() > ApiRequest::kMaxBodyBytes) {
        return ApiError(
            413, "too_large",
            fmt::format("the body has {} bytes, at most {}", body.size(), ApiRequest::kMaxBodyBytes));
    }
    json doc = json::parse(body.begin(), body.end(), nullptr, false);
    if (doc.is_discarded()) {
        return ApiError(400, "bad_request", "the body is not JSON");
    }
    if (!doc.is_object()) {
        return ApiError(400, "bad_request", "the body is not a JSON object");
    }
    return doc;
}

std::variant<std::string, ApiError> text(const json& doc, const char* key) {
    const auto it = doc.find(key);
    if (it == doc.end()) {
        return ApiError(400, "bad_request", fmt::format("the body has no \"{}\"", key));
    }
    if (!it->is_string()) {
        return ApiError(400, "bad_request", fmt::format("\"{}\" is not a text", key));
    }
    return it->get<std::string>();
}

} // namespace

std::variant<ApiRequest::Submission, ApiError> ApiRequest::submission(std::string_view body) {
    auto doc = object(body);
    if (auto* e = std::get_if<ApiError>(&doc)) {
        return *e;
    }
    const json& j = std::get<json>(doc);
    auto board = text(j, "board");
    if (auto* e = std::get_if<ApiError>(&board)) {
        return *e;
    }
    auto record = text(j, "record");
    if (auto* e = std::get_if<ApiError>(&record)) {
        return *e;
    }
    return Submission{std::move(std::get<std::string>(board)), std::move(std::get<std::string>(record))};
}

std::variant<std::string, ApiError> ApiRequest::name(std::string_view body) {
    auto doc = object(body);
    if (auto* e = std::get_if<ApiError>(&doc)) {
        return *e;
    }
    auto raw = text(std::get<json>(doc), "name");
    if (auto* e = std::get_if<ApiError>(&raw)) {
        return *e;
    }
    std::string why;
    auto checked = PlayerName::check(std::get<std::string>(raw), &why);
    if (!checked) {
        return ApiError(400, "bad_name", why);
    }
    return std::move(*checked);
}

std::optional<std::string> ApiRequest::bearerToken(std::string_view authorization) {
    constexpr std::string_view scheme = "bearer ";
    if (authorization.size() <= scheme.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = authorization[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != scheme[i]) {
            return std::nullopt;
        }
    }
    std::string_view token = authorization.substr(scheme.size());
    while (!token.empty() && token.front() == ' ') {
        token.remove_prefix(1);
    }
    while (!token.empty() && token.back() == ' ') {
        token.remove_suffix(1);
    }
    if (!Identifiers::isToken(token)) {
        return std::nullopt;
    }
    return std::string(token);
}

std::variant<std::int64_t, ApiError> ApiRequest::count(std::optional<std::string_view> text,
                                                       std::string_view what, std::int64_t fallback,
                                                       std::int64_t min, std::int64_t max) {
    if (!text) {
        return fallback;
    }
    std::int64_t value = 0;
    const auto* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    if (text->empty() || ec != std::errc() || ptr != end || value < min || value > max) {
        return ApiError(400, "bad_request",
                        fmt::format("{} must be a whole number from {} to {}", what, min, max));
    }
    return value;
}

} // namespace glintway::server
