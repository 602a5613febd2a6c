/*
 * Turns the raw text of a request into checked values or into the ApiError to answer with. The
 * body readers share one path: object() bounds and parses the body, text() takes one string field
 * out of it, and the first error is handed on unchanged. The readers of headers, queries and paths
 * work on string views and keep no state, so they can be called in any order. cursorText() and
 * cursor() are a pair and must agree on the byte order.
 */
#include "server/ApiRequest.hpp"

#include "contract/Base64Url.hpp"
#include "contract/Identifiers.hpp"
#include "server/PlayerName.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <charconv>

namespace glintway::server {

namespace {

using nlohmann::json;

Result<json, ApiError> object(std::string_view body) {
    // The size is tested before parsing, so an oversized body costs no parser work or memory.
    if (body.size() > ApiRequest::kMaxBodyBytes) {
        return fail(ApiError(
            413, "too_large",
            fmt::format("the body has {} bytes, at most {}", body.size(), ApiRequest::kMaxBodyBytes)));
    }
    // The last argument turns the parser's exceptions off; bad input gives a discarded value
    // instead, which the next test catches.
    json doc = json::parse(body.begin(), body.end(), nullptr, false);
    if (doc.is_discarded()) {
        return fail(ApiError(400, "bad_request", "the body is not JSON"));
    }
    // Arrays, numbers and strings are valid JSON too, but text() looks up keys and needs an
    // object.
    if (!doc.is_object()) {
        return fail(ApiError(400, "bad_request", "the body is not a JSON object"));
    }
    return doc;
}

Result<std::string, ApiError> text(const json& doc, const char* key) {
    const auto it = doc.find(key);
    if (it == doc.end()) {
        return fail(ApiError(400, "bad_request", fmt::format("the body has no \"{}\"", key)));
    }
    if (!it->is_string()) {
        return fail(ApiError(400, "bad_request", fmt::format("\"{}\" is not a text", key)));
    }
    return it->get<std::string>();
}

} // namespace

Result<ApiRequest::Submission, ApiError> ApiRequest::submission(std::string_view body) {
    auto doc = object(body);
    if (!doc) {
        return fail(std::move(doc).error());
    }
    auto board = text(*doc, "board");
    if (!board) {
        return fail(std::move(board).error());
    }
    auto record = text(*doc, "record");
    if (!record) {
        return fail(std::move(record).error());
    }
    return Submission{std::move(board).value(), std::move(record).value()};
}

Result<std::string, ApiError> ApiRequest::name(std::string_view body) {
    auto doc = object(body);
    if (!doc) {
        return fail(std::move(doc).error());
    }
    auto raw = text(*doc, "name");
    if (!raw) {
        return fail(std::move(raw).error());
    }
    std::string why;
    auto checked = PlayerName::check(*raw, &why);
    if (!checked) {
        return fail(ApiError(400, "bad_name", why));
    }
    return std::move(*checked);
}

Result<std::string, ApiError> ApiRequest::ticketBoard(std::string_view body) {
    auto doc = object(body);
    if (!doc) {
        return fail(std::move(doc).error());
    }
    return text(*doc, "board");
}

std::optional<std::string> ApiRequest::bearerToken(std::string_view authorization) {
    constexpr std::string_view scheme = "bearer ";
    // The <= also turns away a scheme with nothing behind it.
    if (authorization.size() <= scheme.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = authorization[i];
        // Only A to Z are lowered, by hand, so the locale has no say: "BEARER x" matches as
        // "bearer x" does.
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

Result<std::int64_t, ApiError> ApiRequest::count(std::optional<std::string_view> text, std::string_view what,
                                                 std::int64_t fallback, std::int64_t min, std::int64_t max) {
    if (!text) {
        return fallback;
    }
    std::int64_t value = 0;
    const auto* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    // from_chars skips no spaces and reports overflow in ec; ptr != end catches a tail, as in
    // "12x", where it stops after the 2.
    if (text->empty() || ec != std::errc() || ptr != end || value < min || value > max) {
        return fail(ApiError(400, "bad_request",
                             fmt::format("{} must be a whole number from {} to {}", what, min, max)));
    }
    return value;
}

Result<std::vector<std::string>, ApiError> ApiRequest::ids(std::string_view text, std::size_t most) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // start may equal the size: an empty text, or one ending in a comma, still gives one empty
    // item for isId() to judge.
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        const auto item =
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (!Identifiers::isId(item)) {
            return fail(ApiError(400, "bad_request", "ids are lower-case UUIDs separated by commas"));
        }
        // Tested before adding, so exactly `most` ids pass and the next one is refused.
        if (out.size() == most) {
            return fail(ApiError(400, "bad_request", fmt::format("at most {} ids at once", most)));
        }
        out.emplace_back(item);
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return out;
}

std::string ApiRequest::cursorText(std::int64_t key) {
    std::vector<std::uint8_t> bytes(8);
    for (int i = 0; i < 8; ++i) {
        // Highest byte first: key 258 becomes six zero bytes, then 1 and 2.
        bytes[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(static_cast<std::uint64_t>(key) >> (56 - 8 * i));
    }
    return Base64Url::encode(bytes);
}

Result<std::int64_t, ApiError> ApiRequest::cursor(std::string_view text) {
    const auto bytes = Base64Url::decode(text);
    // A first byte of 0x80 or more would set the sign bit, so negative keys are refused here
    // although cursorText() would write them.
    if (!bytes || bytes->size() != 8 || (*bytes)[0] >= 0x80) {
        return fail(ApiError(400, "bad_request", "after takes a cursor from an earlier page (its \"next\")"));
    }
    std::uint64_t key = 0;
    for (const auto b : *bytes) {
        // The reverse of cursorText(): the last bytes 1 and 2 give 1 * 256 + 2 = 258.
        key = (key << 8) | b;
    }
    return static_cast<std::int64_t>(key);
}

} // namespace glintway::server
