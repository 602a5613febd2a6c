#pragma once

#include "engine/Component.hpp"
#include "engine/Ref.hpp"

#include <memory>
#include <string>

namespace glintway {

class AnalyticsSdk;

// Starts analytics tracking on its first frame and ends it when destroyed.
// One live instance per process; later copies remove themselves at once and
// never touch the tracking.
class TalkingDataScript : public engine::Component {
public:
    // The game's product id at the analytics service (from the settings).
    std::string productId;

    inline static engine::Ref<TalkingDataScript> Instance;
    // True on the live instance only; gates the tracking calls.
    bool canDestory = false;

    TalkingDataScript();

    void onCreate() override;
    void onFirstFrame() override;
    void onDestroy() override;

    // The analytics service the live instance uses. When none is given, the
    // desktop journal is made on first use (its switch from the settings).
    static void UseSdk(std::shared_ptr<AnalyticsSdk> sdk);
    [[nodiscard]] static std::shared_ptr<AnalyticsSdk> Sdk();

    // For tests: the class-level state of a new process.
    static void ResetClassState();

private:
    inline static std::shared_ptr<AnalyticsSdk> sdk_;
};

} // namespace glintway
