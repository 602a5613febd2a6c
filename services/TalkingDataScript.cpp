/*
 * Runs one analytics session for the life of a single component that survives scene loads. The
 * first instance starts the SDK on its first frame, using the device id as the account, and ends
 * it when destroyed. UseSdk must be called before that frame to replace the journal SDK, which is
 * otherwise made on first need.
 */
#include "services/TalkingDataScript.hpp"

#include "engine/GameObject.hpp"
#include "engine/World.hpp"
#include "services/AnalyticsSdk.hpp"
#include "services/GameSettings.hpp"
#include "services/JournalAnalyticsSdk.hpp"

#include <utility>

namespace glintway {

namespace {
constexpr const char* kChannel = "Rarod";
}

TalkingDataScript::TalkingDataScript() : productId(GameSettings::current().analyticsProductId) {}

void TalkingDataScript::onCreate() {
    if (Instance && Instance.get() != this) {
        // Cleared so that the duplicate's own onFirstFrame and onDestroy return early; otherwise
        // removing it would end the first instance's session.
        canDestory = false;
        world().destroy(gameObject());
        return;
    }
    Instance = this;
    world().keepAcrossLoads(gameObject());
    canDestory = true;
}

void TalkingDataScript::onFirstFrame() {
    if (!canDestory) {
        return;
    }
    world().log().log("start...!!!!!!!!!!");
    const auto sdk = Sdk();
    sdk->start(productId, kChannel);
    sdk->setAccount(sdk->deviceId());
}

void TalkingDataScript::onDestroy() {
    if (!canDestory) {
        return;
    }
    Sdk()->end();
    world().log().log("onDestroy");
}

void TalkingDataScript::UseSdk(std::shared_ptr<AnalyticsSdk> sdk) {
    sdk_ = std::move(sdk);
}

std::shared_ptr<AnalyticsSdk> TalkingDataScript::Sdk() {
    if (!sdk_) {
        sdk_ = std::make_shared<JournalAnalyticsSdk>(GameSettings::current().analyticsJournal);
    }
    return sdk_;
}

void TalkingDataScript::ResetClassState() {
    Instance.reset();
    sdk_.reset();
}

} // namespace glintway
