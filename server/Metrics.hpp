#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace glintway::server {

// Counters and latency histograms of this process, served as Prometheus text
// by GET /metrics. Labels come from fixed sets (route patterns, reasons), so
// the number of series stays bounded whatever clients send.
class Metrics {
public:
    void countRequest(std::string_view route, int status, double seconds);
    void countVerification(std::string_view outcome, double seconds);
    void countRejection(std::string_view reason);
    // A gauge read when the metrics are rendered.
    void gauge(std::string name, std::string help, std::function<double()> read);

    [[nodiscard]] std::string render() const;

    [[nodiscard]] std::uint64_t requests(std::string_view route, int status) const;
    [[nodiscard]] std::uint64_t rejections(std::string_view reason) const;
    [[nodiscard]] std::uint64_t verifications(std::string_view outcome) const;

private:
    static constexpr std::array<double, 14> kBuckets{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                     0.1,    0.25,  0.5,    1.0,   2.5,  5.0,   10.0};
    struct Histogram {
        std::array<std::uint64_t, kBuckets.size()> counts{};
        std::uint64_t count = 0;
        double sum = 0.0;
        void observe(double seconds);
    };
    struct Gauge {
        std::string help;
        std::function<double()> read;
    };

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, std::uint64_t> requests_;
    std::map<std::string, Histogram, std::less<>> requestSeconds_;
    std::map<std::string, std::uint64_t, std::less<>> verifications_;
    Histogram verificationSeconds_;
    std::map<std::string, std::uint64_t, std::less<>> rejections_;
    std::map<std::string, Gauge> gauges_;
};

} // namespace glintway::server
