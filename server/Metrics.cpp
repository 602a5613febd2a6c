/*
 * Counts requests, replays and refusals, gathers their durations in histograms, and writes them
 * with the gauges as Prometheus text. A series comes into being when its label is first counted,
 * so the lookup methods return 0 for a label not seen yet. The public methods share one mutex:
 * render() holds it from start to end, so no count moves while the text is built.
 */
#include "server/Metrics.hpp"

#include <fmt/format.h>

namespace glintway::server {

// Buckets are cumulative, as Prometheus expects: a value counts in each bucket whose bound is not
// below it. 0.03 s skips the six bounds up to 0.025 and raises the eight from 0.05 to 10.0; 12 s
// raises none and shows only in count and sum. Takes no lock itself, so callers hold mutex_.
void Metrics::Histogram::observe(double seconds) {
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
        if (seconds <= kBuckets[i]) {
            ++counts[i];
        }
    }
    ++count;
    sum += seconds;
}

void Metrics::countRequest(std::string_view route, int status, double seconds) {
    std::lock_guard lock(mutex_);
    ++requests_[{std::string(route), status}];
    // The map's std::less<> lets find() take the string_view as it is; a string is built here only
    // for a route's first request.
    auto it = requestSeconds_.find(route);
    if (it == requestSeconds_.end()) {
        it = requestSeconds_.emplace(std::string(route), Histogram{}).first;
    }
    it->second.observe(seconds);
}

void Metrics::countVerification(std::string_view outcome, double seconds) {
    std::lock_guard lock(mutex_);
    auto it = verifications_.find(outcome);
    if (it == verifications_.end()) {
        it = verifications_.emplace(std::string(outcome), 0).first;
    }
    ++it->second;
    verificationSeconds_.observe(seconds);
}

void Metrics::countRejection(std::string_view reason) {
    std::lock_guard lock(mutex_);
    auto it = rejections_.find(reason);
    if (it == rejections_.end()) {
        it = rejections_.emplace(std::string(reason), 0).first;
    }
    ++it->second;
}

void Metrics::gauge(std::string name, std::string help, std::function<double()> read) {
    std::lock_guard lock(mutex_);
    // A second gauge of the same name replaces the first.
    gauges_[std::move(name)] = Gauge{std::move(help), std::move(read)};
}

std::uint64_t Metrics::requests(std::string_view route, int status) const {
    std::lock_guard lock(mutex_);
    const auto it = requests_.find({std::string(route), status});
    return it == requests_.end() ? 0 : it->second;
}

std::uint64_t Metrics::rejections(std::string_view reason) const {
    std::lock_guard lock(mutex_);
    const auto it = rejections_.find(reason);
    return it == rejections_.end() ? 0 : it->second;
}

std::uint64_t Metrics::verifications(std::string_view outcome) const {
    std::lock_guard lock(mutex_);
    const auto it = verifications_.find(outcome);
    return it == verifications_.end() ? 0 : it->second;
}

namespace {

// Writes one labelled series. With labels route="x" a line reads name_bucket{route="x",le="0.05"}
// 3; with none, sep drops the comma before le. Doubled braces in the format are literal ones.
void histogram(std::string& out, const std::string& name, const std::string& labels, const auto& h,
               const auto& buckets) {
    const std::string sep = labels.empty() ? "" : ",";
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        out += fmt::format("{}_bucket{{{}{}le=\"{}\"}} {}\n", name, labels, sep, buckets[i], h.counts[i]);
    }
    // The +Inf bucket is the total count, so it takes in values above the last bound.
    out += fmt::format("{}_bucket{{{}{}le=\"+Inf\"}} {}\n", name, labels, sep, h.count);
    const std::string braces = labels.empty() ? "" : fmt::format("{{{}}}", labels);
    out += fmt::format("{}_sum{} {}\n{}_count{} {}\n", name, braces, h.sum, name, braces, h.count);
}

} // namespace

// Label values are written unescaped, so they must hold no quotes, backslashes or line breaks.
std::string Metrics::render() const {
    std::lock_guard lock(mutex_);
    std::string out;
    out += "# HELP glintway_http_requests_total HTTP requests answered, by route and status.\n"
           "# TYPE glintway_http_requests_total counter\n";
    for (const auto& [key, n] : requests_) {
        out += fmt::format("glintway_http_requests_total{{route=\"{}\",status=\"{}\"}} {}\n", key.first,
                           key.second, n);
    }
    out += "# HELP glintway_http_request_seconds Time to answer a request, by route.\n"
           "# TYPE glintway_http_request_seconds histogram\n";
    for (const auto& [route, h] : requestSeconds_) {
        histogram(out, "glintway_http_request_seconds", fmt::format("route=\"{}\"", route), h, kBuckets);
    }
    out += "# HELP glintway_verifications_total Replays of submitted runs, by outcome.\n"
           "# TYPE glintway_verifications_total counter\n";
    for (const auto& [outcome, n] : verifications_) {
        out += fmt::format("glintway_verifications_total{{outcome=\"{}\"}} {}\n", outcome, n);
    }
    out += "# HELP glintway_verification_seconds CPU time of one replay.\n"
           "# TYPE glintway_verification_seconds histogram\n";
    histogram(out, "glintway_verification_seconds", "", verificationSeconds_, kBuckets);
    out += "# HELP glintway_rejections_total Refused requests, by reason.\n"
           "# TYPE glintway_rejections_total counter\n";
    for (const auto& [reason, n] : rejections_) {
        out += fmt::format("glintway_rejections_total{{reason=\"{}\"}} {}\n", reason, n);
    }
    for (const auto& [name, g] : gauges_) {
        // read() runs with mutex_ held, so it must not call back into this object. A gauge without
        // a function shows 0.
        out += fmt::format("# HELP {} {}\n# TYPE {} gauge\n{} {}\n", name, g.help, name, name,
                           g.read ? g.read() : 0.0);
    }
    return out;
}

} // namespace glintway::server
