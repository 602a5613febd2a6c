#include "services/HouseAdsSdk.hpp"

#include "engine/Button.hpp"
#include "engine/Canvas.hpp"
#include "engine/Color.hpp"
#include "engine/GameObject.hpp"
#include "engine/Image.hpp"
#include "engine/RectTransform.hpp"
#include "engine/Text.hpp"
#include "engine/World.hpp"
#include "localisation/GTXTStorageLoc.hpp"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace glintway {

namespace {

constexpr engine::Color kStripColour = engine::Color::fromBytes(24, 38, 56, 235);
constexpr engine::Color kShadeColour{0.0f, 0.0f, 0.0f, 0.72f};
constexpr engine::Color kCardColour = engine::Color::fromBytes(250, 248, 240);
constexpr engine::Color kInkColour = engine::Color::fromBytes(40, 44, 52);
constexpr engine::Color kButtonColour = engine::Color::fromBytes(255, 140, 60);
constexpr float kBannerHeight = 150.0f;

// Work for the next frame, run from a hidden object of the live world.
class HouseAdsPump : public engine::Component {
public:
    struct Job {
        std::uint64_t queuedInFrame;
        std::function<void()> work;
    };
    std::vector<Job> jobs;

    void onFrame() override {
        const std::uint64_t frame = world().frameCount();
        std::vector<Job> due;
        std::erase_if(jobs, [&](Job& j) {
            if (j.queuedInFrame < frame) {
                due.push_back(std::move(j));
                return true;
            }
            return false;
        });
        for (auto& j : due) {
            j.work();
        }
    }
};

// The close button's receiver on an ad card.
class HouseAdCard : public engine::Component {
public:
    std::function<void()> onClose;
    void close() {
        if (onClose) {
            onClose();
        }
    }
};

engine::Ref<HouseAdsPump>& pumpRef() {
    static engine::Ref<HouseAdsPump> pump;
    return pump;
}

void queueNextFrame(std::function<void()> work) {
    auto& world = engine::World::current();
    auto& pump = pumpRef();
    if (!pump || &pump->world() != &world) {
        auto& object = world.createObject("HouseAds");
        world.keepAcrossLoads(object);
        pump = &object.addComponent<HouseAdsPump>();
    }
    pump->jobs.push_back({world.frameCount(), std::move(work)});
}

engine::GameObject& uiElement(const std::string& name, engine::GameObject& parent, glm::vec2 position,
                              glm::vec2 size) {
    auto& object = parent.world().createObject(name, &parent);
    auto& rt = object.addComponent<engine::RectTransform>();
    rt.anchoredPosition = position;
    rt.sizeDelta = size;
    return object;
}

// The ad's texts in the game's language; the English when no table is loaded.
std::string text(const std::string& id, const char* english) {
    const GTXTStorageLoc* loc = GTXTStorageLoc::Instance;
    return loc != nullptr && loc->mDataDic.contains(id) ? loc->Get(id) : std::string(english);
}

engine::Text& label(engine::GameObject& parent, const std::string& name, const std::string& text,
                    float fontSize, engine::Color colour) {
    auto& object = parent.world().createObject(name, &parent);
    object.addComponent<engine::RectTransform>().stretch();
    auto& t = object.addComponent<engine::Text>();
    t.text = text;
    t.fontSize = fontSize;
    t.color = colour;
    return t;
}

engine::GameObject& canvasRoot(const std::string& name, int sortOrder) {
    auto& world = engine::World::current();
    auto& root = world.createObject(name);
    world.keepAcrossLoads(root);
    root.addComponent<engine::Canvas>().sortOrder = sortOrder;
    root.addComponent<engine::RectTransform>().stretch();
    return root;
}

void destroyObject(engine::Ref<engine::GameObject>& object) {
    if (object) {
        object->world().destroy(*object);
    }
    object.reset();
}

// A full-screen card with a title, a text and a close button; `onClose` runs
// when the button is clicked.
engine::GameObject& buildCard(const std::string& name, const std::string& title, const std::string& body,
                              std::function<void()> onClose) {
    auto& root = canvasRoot(name, HouseAdsSdk::kCardSortOrder);
    auto& shade = uiElement("Shade", root, {0, 0}, {0, 0});
    shade.getComponent<engine::RectTransform>()->stretch();
    shade.addComponent<engine::Image>().color =
        kShadeColour; // takes the pointer: the game below gets no taps

    auto& card = uiElement("Card", root, {0, 0}, {860, 1100});
    auto& cardImage = card.addComponent<engine::Image>();
    cardImage.color = kCardColour;
    cardImage.cornerRadius = 40.0f;

    auto& titleBox = uiElement("Title", card, {0, 380}, {760, 160});
    label(titleBox, "Text", title, 96.0f, kInkColour).bold = true;
    auto& bodyBox = uiElement("Body", card, {0, 60}, {720, 420});
    label(bodyBox, "Text", body, 52.0f, kInkColour);

    auto& close = uiElement("Close", card, {0, -400}, {420, 150});
    auto& closeImage = close.addComponent<engine::Image>();
    closeImage.color = kButtonColour;
    closeImage.cornerRadius = 30.0f;
    auto& receiver = close.addComponent<HouseAdCard>();
    receiver.onClose = std::move(onClose);
    close.addComponent<engine::Button>().onClick.subscribe(receiver, &HouseAdCard::close);
    label(close, "Text", text("ad_close", "Close"), 60.0f, engine::Color::white).bold = true;
    return root;
}

class HouseBanner final : public AdsSdk::Banner, public std::enable_shared_from_this<HouseBanner> {
public:
    explicit HouseBanner(AdsSdk::AdPosition position) : position_(position) {}
    void load() override {
        if (destroyed_) {
            return;
        }
        queueNextFrame([weak = weak_from_this()] {
            const auto self = weak.lock();
            if (!self || self->destroyed_) {
                return;
            }
            self->show();
            self->onAdLoaded.raise();
        });
    }

    void destroy() override {
        destroyed_ = true;
        destroyObject(view_);
    }

private:
    void show() {
        if (view_) {
            return;
        }
        auto& root = canvasRoot("HouseAdBanner", HouseAdsSdk::kBannerSortOrder);
        const bool top = position_ == AdsSdk::AdPosition::Top;
        auto& strip = uiElement("Strip", root, {0, 0}, {0, kBannerHeight});
        auto& rt = *strip.getComponent<engine::RectTransform>();
        rt.anchorMin = {0.0f, top ? 1.0f : 0.0f};
        rt.anchorMax = {1.0f, top ? 1.0f : 0.0f};
        rt.pivot = {0.5f, top ? 1.0f : 0.0f};
        auto& image = strip.addComponent<engine::Image>();
        image.color = kStripColour;
        image.raycastTarget = false; // a picture only: taps go to the game
        label(strip, "Text", text("ad_banner", "Glintway  \xC2\xB7  match every gate, beat your best"), 46.0f,
              engine::Color::white);
        view_ = &root;
    }

    AdsSdk::AdPosition position_;
    engine::Ref<engine::GameObject> view_;
    bool destroyed_ = false;
};

class HouseInterstitial final : public AdsSdk::Interstitial,
                                public std::enable_shared_from_this<HouseInterstitial> {
public:
    void load() override {
        if (destroyed_) {
            return;
        }
        queueNextFrame([weak = weak_from_this()] {
            const auto self = weak.lock();
            if (!self || self->destroyed_) {
                return;
            }
            self->loaded_ = true;
            self->onAdLoaded.raise();
        });
    }

    [[nodiscard]] bool isLoaded() const override { return loaded_ && !destroyed_; }

    void show() override {
        if (!isLoaded() || card_) {
            return;
        }
        loaded_ = false; // shown once
        card_ = &buildCard("HouseAdInterstitial", text("title", "Glintway"),
                           text("ad_text", "Thanks for playing!\nOne more run? Tap to change, match the gate."),
                           [weak = weak_from_this()] {
                               if (const auto self = weak.lock()) {
                                   self->close();
                               }
                           });
        onAdOpening.raise();
    }

    void destroy() override {
        destroyed_ = true;
        loaded_ = false;
        destroyObject(card_);
    }

private:
    void close() {
        if (!card_ || destroyed_) {
            return;
        }
        destroyObject(card_);
        onAdClosed.raise();
    }

    engine::Ref<engine::GameObject> card_;
    bool loaded_ = false;
    bool destroyed_ = false;
};

class HouseRewardedVideo final : public AdsSdk::RewardedVideo,
                                 public std::enable_shared_from_this<HouseRewardedVideo> {
public:
    void load(const std::string& unitId) override {
        (void)unitId;
        queueNextFrame([weak = weak_from_this()] {
            if (const auto self = weak.lock()) {
                self->loaded_ = true;
                self->onAdLoaded.raise();
            }
        });
    }

    [[nodiscard]] bool isLoaded() const override { return loaded_; }

    void show() override {
        if (!loaded_ || card_) {
            return;
        }
        loaded_ = false;
        card_ =
            &buildCard("HouseAdRewardedVideo", "Bonus", "Thanks for watching!", [weak = weak_from_this()] {
                if (const auto self = weak.lock()) {
                    self->close();
                }
            });
        onAdOpening.raise();
        onAdStarted.raise();
    }

private:
    void close() {
        if (!card_) {
            return;
        }
        destroyObject(card_);
        onAdRewarded.raise("bonus", 1.0);
        onAdClosed.raise();
    }

    engine::Ref<engine::GameObject> card_;
    bool loaded_ = false;
};

} // namespace

void HouseAdsSdk::initialise(const std::string& appId) {
    (void)appId; // nothing to register: the ads are local
}

std::shared_ptr<AdsSdk::Banner> HouseAdsSdk::createBanner(const std::string& unitId, BannerSize size,
                                                          AdPosition position) {
    (void)unitId;
    (void)size; // one size: a strip across the screen
    return std::make_shared<HouseBanner>(position);
}

std::shared_ptr<AdsSdk::Interstitial> HouseAdsSdk::createInterstitial(const std::string& unitId) {
    (void)unitId;
    return std::make_shared<HouseInterstitial>();
}

std::shared_ptr<AdsSdk::RewardedVideo> HouseAdsSdk::rewardedVideo() {
    if (!rewarded_) {
        rewarded_ = std::make_shared<HouseRewardedVideo>();
    }
    return rewarded_;
}

} // namespace glintway
