/*
 * Stands in for an advertising SDK by logging calls and letting a test play the network's part.
 * The SDK and the ads it makes write to one shared log, so calls() shows their calls in the order
 * they happened. Code under test gets an ad through the AdsSdk interface, while the test reaches
 * the same object through banners(), lastInterstitial() or rewarded() and fires its events.
 * Nothing happens by itself: loading or showing an ad raises no event until a fire method is
 * called.
 */
#pragma once

#include "services/AdsSdk.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace glintway {

// Advertising for tests: records every call as a line ("initialise <app>",
// "banner.create <unit>", "banner.load <unit>", "banner.destroy <unit>",
// "interstitial.create|load|isLoaded|show|destroy <unit>", "rewarded.take",
// "rewarded.load <unit>", "rewarded.isLoaded", "rewarded.show") and raises
// an ad's events when the test fires them. A destroyed ad fires nothing.
class ScriptedAdsSdk final : public AdsSdk {
public:
    using CallLog = std::shared_ptr<std::vector<std::string>>;

    // The public fields let a test read what the banner was created with. Once `destroyed` is set
    // it is not cleared, so the fire methods stay silent from then on.
    class ScriptedBanner final : public Banner {
    public:
        ScriptedBanner(CallLog log, std::string unit, BannerSize s, AdPosition p)
            : unitId(std::move(unit)), size(s), position(p), log_(std::move(log)) {}
        void load() override { log_->push_back("banner.load " + unitId); }
        // Calling this twice logs two lines, which lets a test notice a repeated destroy.
        void destroy() override {
            destroyed = true;
            log_->push_back("banner.destroy " + unitId);
        }
        void fireLoaded() {
            if (!destroyed) {
                onAdLoaded.raise();
            }
        }
        void fireFailed(const std::string& message) {
            if (!destroyed) {
                onAdFailedToLoad.raise(message);
            }
        }
        void fireOpened() {
            if (!destroyed) {
                onAdOpening.raise();
            }
        }
        void fireClosed() {
            if (!destroyed) {
                onAdClosed.raise();
            }
        }
        void fireLeft() {
            if (!destroyed) {
                onAdLeavingApplication.raise();
            }
        }

        std::string unitId;
        BannerSize size;
        AdPosition position;
        bool destroyed = false;

    private:
        CallLog log_;
    };

    // `loaded` follows the fired events, not the calls: load() leaves it false until fireLoaded,
    // and show() leaves it true until fireClosed.
    class ScriptedInterstitial final : public Interstitial {
    public:
        ScriptedInterstitial(CallLog log, std::string unit) : unitId(std::move(unit)), log_(std::move(log)) {}
        void load() override { log_->push_back("interstitial.load " + unitId); }
        // Logging works in a const method because constness covers the shared pointer, not the
        // vector it points to.
        [[nodiscard]] bool isLoaded() const override {
            log_->push_back("interstitial.isLoaded " + unitId);
            return loaded;
        }
        // Records the request even when `loaded` is false, so a test can detect a show that came
        // too early.
        void show() override {
            log_->push_back("interstitial.show " + unitId);
            shown = true;
        }
        void destroy() override {
            destroyed = true;
            log_->push_back("interstitial.destroy " + unitId);
        }
        void fireLoaded() {
            if (!destroyed) {
                // Set before the event is raised, so a handler that calls isLoaded() already gets
                // true.
                loaded = true;
                onAdLoaded.raise();
            }
        }
        // Leaves `loaded` as it was; a failure after an earlier fireLoaded still reports a loaded
        // ad.
        void fireFailed(const std::string& message) {
            if (!destroyed) {
                onAdFailedToLoad.raise(message);
            }
        }
        void fireOpened() {
            if (!destroyed) {
                onAdOpening.raise();
            }
        }
        void fireClosed() {
            if (!destroyed) {
                // Cleared before the event, so a handler that checks isLoaded() while closing gets
                // false and can ask for the next ad.
                loaded = false;
                onAdClosed.raise();
            }
        }
        void fireLeft() {
            if (!destroyed) {
                onAdLeavingApplication.raise();
            }
        }

        std::string unitId;
        bool loaded = false;
        bool shown = false;
        bool destroyed = false;

    private:
        CallLog log_;
    };

    // One object serves every rewarded unit and has no destroy step, so its events fire
    // unconditionally. `unitId` is the unit of the latest load and is empty before the first.
    class ScriptedRewardedVideo final : public RewardedVideo {
    public:
        explicit ScriptedRewardedVideo(CallLog log) : log_(std::move(log)) {}
        void load(const std::string& unit) override {
            unitId = unit;
            log_->push_back("rewarded.load " + unit);
        }
        [[nodiscard]] bool isLoaded() const override {
            log_->push_back("rewarded.isLoaded");
            return loaded;
        }
        void show() override { log_->push_back("rewarded.show"); }
        void fireLoaded() {
            loaded = true;
            onAdLoaded.raise();
        }
        void fireFailed(const std::string& message) { onAdFailedToLoad.raise(message); }
        void fireOpened() { onAdOpening.raise(); }
        void fireStarted() { onAdStarted.raise(); }
        // Independent of fireClosed, so a test chooses whether the reward comes before the close,
        // after it or not at all.
        void fireRewarded(const std::string& type, double amount) { onAdRewarded.raise(type, amount); }
        void fireClosed() {
            loaded = false;
            onAdClosed.raise();
        }
        void fireLeft() { onAdLeavingApplication.raise(); }

        std::string unitId;
        bool loaded = false;

    private:
        CallLog log_;
    };

    void initialise(const std::string& appId) override { log_->push_back("initialise " + appId); }

    [[nodiscard]] std::shared_ptr<Banner> createBanner(const std::string& unitId, BannerSize size,
                                                       AdPosition position) override {
        log_->push_back("banner.create " + unitId);
        // The list shares ownership, so the test can still inspect the banner or fire its events
        // after the caller has dropped its pointer.
        banners_.push_back(std::make_shared<ScriptedBanner>(log_, unitId, size, position));
        return banners_.back();
    }

    [[nodiscard]] std::shared_ptr<Interstitial> createInterstitial(const std::string& unitId) override {
        log_->push_back("interstitial.create " + unitId);
        interstitials_.push_back(std::make_shared<ScriptedInterstitial>(log_, unitId));
        return interstitials_.back();
    }

    // Hands out the same object on each call, so the `loaded` state carries over between takers.
    [[nodiscard]] std::shared_ptr<RewardedVideo> rewardedVideo() override {
        log_->push_back("rewarded.take");
        return rewarded_;
    }

    [[nodiscard]] const std::vector<std::string>& calls() const { return *log_; }
    // How many recorded calls start with `prefix`.
    [[nodiscard]] std::size_t count(std::string_view prefix) const {
        // A prefix may stop anywhere in the line. After "banner.create a", "banner.load a" and
        // "banner.load ab", "banner" counts 3, "banner.load" 2 and "banner.load a" also 2.
        return static_cast<std::size_t>(std::count_if(
            log_->begin(), log_->end(), [prefix](const std::string& c) { return c.starts_with(prefix); }));
    }
    // Empties the shared vector instead of replacing it, because existing ads hold pointers to
    // that same vector.
    void clearCalls() { log_->clear(); }

    // Every ad made so far, oldest first; the last is the newest.
    [[nodiscard]] const std::vector<std::shared_ptr<ScriptedBanner>>& banners() const { return banners_; }
    [[nodiscard]] const std::vector<std::shared_ptr<ScriptedInterstitial>>& interstitials() const {
        return interstitials_;
    }
    // Needs at least one banner made before; back() on an empty vector is undefined. The same
    // holds for lastInterstitial().
    [[nodiscard]] ScriptedBanner& lastBanner() const { return *banners_.back(); }
    [[nodiscard]] ScriptedInterstitial& lastInterstitial() const { return *interstitials_.back(); }
    [[nodiscard]] ScriptedRewardedVideo& rewarded() const { return *rewarded_; }

private:
    // Must stay declared above `rewarded_`: members are initialised in declaration order, and that
    // initialiser copies this pointer.
    CallLog log_ = std::make_shared<std::vector<std::string>>();
    std::vector<std::shared_ptr<ScriptedBanner>> banners_;
    std::vector<std::shared_ptr<ScriptedInterstitial>> interstitials_;
    std::shared_ptr<ScriptedRewardedVideo> rewarded_ = std::make_shared<ScriptedRewardedVideo>(log_);
};

} // namespace glintway
