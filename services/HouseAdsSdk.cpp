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

#include <algorithm>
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
constexpr engine::Color kQuietButtonColour = engine::Color::fromBytes(120, 126, 140);
// A finger's width on a phone: 44 CSS pixels of a 390-pixel-wide screen.
constexpr float kTapTarget = 128.0f;
constexpr glm::vec2 kCardSize{900.0f, 800.0f};
// Seconds of real time between two looks at what the banner promotes.
constexpr float kBannerRefresh = 1.0f;

// One slot per thread: a promoter is seen only by the thread that set it, so it must be set on the
// thread that runs the ads.
HouseAdsSdk::Promoter& promoterSlot() {
    static thread_local HouseAdsSdk::Promoter promoter;
    return promoter;
}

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
        // Due jobs are moved out before any of them runs, because a job may call load() again,
        // which pushes onto `jobs` and could invalidate a loop over it.
        std::erase_if(jobs, [&](Job& j) {
            // A job queued in frame 10 waits until the count is 11, even if the pump gets its turn
            // later in frame 10. So onAdLoaded is never raised from inside load().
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

// The receiver of a card's buttons: Close, and the promotion's action
// (which closes the card too).
class HouseAdCard : public engine::Component {
public:
    std::function<void()> onClose;
    std::function<void()> onAction;
    void close() {
        // Both callbacks are optional, and an empty std::function throws when called.
        if (onClose) {
            onClose();
        }
    }
    void act() {
        // The card goes first: the action may start a run under it.
        const std::function<void()> action = onAction;
        // `action` is a local copy because closing destroys the card object that owns this
        // component and its onAction.
        close();
        if (action) {
            action();
        }
    }
};

// A card's buttons take no tap in its first moments: a tap meant for what
// was under it does not land on the card.
class HouseAdCardGuard : public engine::Component {
public:
    static constexpr float kIgnoreTapsSeconds = 0.5f;
    void onFirstFrame() override {
        since_ = world().realtimeSinceStartup();
        setButtons(false);
    }
    void onFrame() override {
        if (since_ >= 0.0f && world().realtimeSinceStartup() - since_ >= kIgnoreTapsSeconds) {
            since_ = -1.0f;
            setButtons(true);
        }
    }

private:
    void setButtons(bool on) {
        for (const char* name : {"Action", "Close"}) {
            if (engine::GameObject* b = gameObject().findDescendant(name)) {
                if (auto* button = b->getComponent<engine::Button>()) {
                    button->interactable = on;
                }
            }
        }
    }
    float since_ = -1.0f;
};

// The pump shared by all ads; an empty reference means none has been made yet.
engine::Ref<HouseAdsPump>& pumpRef() {
    static engine::Ref<HouseAdsPump> pump;
    return pump;
}

// Queues `work` for a later frame of the current world. Callers capture a weak pointer, so a
// waiting job does not keep its ad alive.
void queueNextFrame(std::function<void()> work) {
    auto& world = engine::World::current();
    auto& pump = pumpRef();
    // A pump that is gone or belongs to another world would not run the job in this one, so a new
    // one is made. Jobs left on the old pump are not carried over.
    if (!pump || &pump->world() != &world) {
        auto& object = world.createObject("HouseAds");
        // The pump has to outlive a scene change, or an ad loading at that moment would never
        // report.
        world.keepAcrossLoads(object);
        pump = &object.addComponent<HouseAdsPump>();
    }
    pump->jobs.push_back({world.frameCount(), std::move(work)});
}

// Makes a child with a RectTransform; callers that need other anchors or stretching set them
// afterwards.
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
    // Translations differ in length: shrink rather than cut, but never below
    // 12 pixels on a 320 x 480 window (0.25 pixels a unit).
    t.bestFit = true;
    t.minFontSize = std::max(fontSize * 0.5f, 48.0f);
    return t;
}

// Each ad gets a root canvas of its own, so destroying this one object removes the whole ad. It is
// kept across scene loads, which means the ad has to destroy it itself.
engine::GameObject& canvasRoot(const std::string& name, int sortOrder) {
    auto& world = engine::World::current();
    auto& root = world.createObject(name);
    world.keepAcrossLoads(root);
    root.addComponent<engine::Canvas>().sortOrder = sortOrder;
    root.addComponent<engine::RectTransform>().stretch();
    return root;
}

// The part of the screen clear of a notch or rounded corners.
engine::GameObject& safeArea(engine::GameObject& root) {
    auto& area = uiElement("Safe", root, {0, 0}, {0, 0});
    auto& rt = *area.getComponent<engine::RectTransform>();
    rt.stretch();
    rt.keepInSafeArea = true;
    return area;
}

// Clears the reference whether or not the object still existed, so a second call does nothing. The
// ads also use the cleared reference as their sign that nothing is shown.
void destroyObject(engine::Ref<engine::GameObject>& object) {
    if (object) {
        object->world().destroy(*object);
    }
    object.reset();
}

// The receiver is a component on the same card, so button and receiver are destroyed together.
engine::Button& cardButton(engine::GameObject& card, const std::string& name, glm::vec2 position,
                           glm::vec2 size, const std::string& caption, engine::Color colour,
                           HouseAdCard& receiver, void (HouseAdCard::*method)()) {
    auto& object = uiElement(name, card, position, size);
    auto& image = object.addComponent<engine::Image>();
    image.color = colour;
    image.cornerRadius = 30.0f;
    auto& button = object.addComponent<engine::Button>();
    button.onClick.subscribe(receiver, method);
    label(object, "Text", caption, 56.0f, engine::Color::white).bold = true;
    return button;
}

// A full-screen card with a title, a text and a close button, over the
// middle of the screen below the banner; `onClose` runs when it is closed.
// With a promotion its action button comes first, and Close is the quiet one.
engine::GameObject& buildCard(const std::string& name, const std::optional<HouseAdsSdk::Promotion>& promotion,
                              const std::string& title, const std::string& body,
                              std::function<void()> onClose) {
    auto& root = canvasRoot(name, HouseAdsSdk::kCardSortOrder);
    auto& shade = uiElement("Shade", root, {0, 0}, {0, 0});
    shade.getComponent<engine::RectTransform>()->stretch();
    shade.addComponent<engine::Image>().color =
        kShadeColour; // takes the pointer: the game below gets no taps

    auto& card = uiElement("Card", root, {0.0f, -HouseAdsSdk::kBannerHeight * 0.5f}, kCardSize);
    auto& cardImage = card.addComponent<engine::Image>();
    cardImage.color = kCardColour;
    cardImage.cornerRadius = 40.0f;

    auto& titleBox = uiElement("Title", card, {0, 290}, {800, 140});
    label(titleBox, "Text", promotion ? promotion->title : title, 84.0f, kInkColour).bold = true;
    auto& bodyBox = uiElement("Body", card, {0, 90}, {760, 240});
    label(bodyBox, "Text", promotion ? promotion->text : body, 50.0f, kInkColour);

    auto& receiver = card.addComponent<HouseAdCard>();
    receiver.onClose = std::move(onClose);
    root.addComponent<HouseAdCardGuard>();
    const std::string close = text("ad_close", "Close");
    if (promotion && promotion->run) {
        receiver.onAction = promotion->run;
        cardButton(card, "Action", {0, -130}, {640, 150}, promotion->action, kButtonColour, receiver,
                   &HouseAdCard::act);
        cardButton(card, "Close", {0, -300}, {420, kTapTarget}, close, kQuietButtonColour, receiver,
                   &HouseAdCard::close);
    } else {
        cardButton(card, "Close", {0, -260}, {420, 150}, close, kButtonColour, receiver, &HouseAdCard::close);
    }
    return root;
}

// The banner's line and, outside a run, the promotion's button, looked at
// again about once a second.
class HouseBannerView : public engine::Component {
public:
    // References and not pointers, so refresh() can tell when the text or the strip is gone.
    engine::Ref<engine::Text> line;
    engine::Ref<engine::GameObject> strip;

    void onFirstFrame() override { refresh(); }
    void onFrame() override {
        // Real time keeps the check going while game time is paused or slowed.
        if (world().realtimeSinceStartup() - lookedAt_ >= kBannerRefresh) {
            refresh();
        }
    }

    // The action of the promotion the banner shows.
    void act() {
        if (promotion_ && promotion_->run) {
            // Copied first, since running it may lead to refresh(), which replaces promotion_ and
            // would destroy the function during its own call.
            const std::function<void()> run = promotion_->run;
            run();
            // Shows at once what the action changed, without waiting for the next look.
            refresh();
        }
    }

    void refresh() {
        lookedAt_ = world().realtimeSinceStartup();
        promotion_ = HouseAdsSdk::promotion(false);
        const bool action = promotion_ && promotion_->run && !promotion_->action.empty();
        if (engine::Text* t = line.get()) {
            const std::string shown =
                promotion_ ? promotion_->title
                           : text("ad_banner", "Glintway  \xC2\xB7  match every gate, beat your best");
            if (t->text != shown) {
                t->text = shown;
            }
            // Room for the button on the right.
            if (auto* rt = t->gameObject().getComponent<engine::RectTransform>()) {
                rt->sizeDelta = {action ? -440.0f : -40.0f, 0.0f};
                rt->anchoredPosition = {action ? -200.0f : 0.0f, 0.0f};
            }
        }
        engine::GameObject* s = strip.get();
        if (s == nullptr) {
            return;
        }
        engine::GameObject* button = s->findChild("Action");
        if (action && button == nullptr) {
            button = &uiElement("Action", *s, {-20.0f, 0.0f}, {360.0f, kTapTarget});
            auto& rt = *button->getComponent<engine::RectTransform>();
            rt.setAnchor({1.0f, 0.5f});
            rt.pivot = {1.0f, 0.5f};
            auto& image = button->addComponent<engine::Image>();
            image.color = kButtonColour;
            image.cornerRadius = 30.0f;
            button->addComponent<engine::Button>().onClick.subscribe(*this, &HouseBannerView::act);
            label(*button, "Text", "", 48.0f, engine::Color::white).bold = true;
        }
        if (button != nullptr) {
            button->setActive(action);
            if (action) {
                if (auto* caption = button->findChild("Text")->getComponent<engine::Text>()) {
                    caption->text = promotion_->action;
                }
            }
        }
    }

private:
    std::optional<HouseAdsSdk::Promotion> promotion_;
    // Far enough in the past that the first comparison with kBannerRefresh always calls for a
    // refresh.
    float lookedAt_ = -1e9f;
};

class HouseBanner final : public AdsSdk::Banner, public std::enable_shared_from_this<HouseBanner> {
public:
    explicit HouseBanner(AdsSdk::AdPosition position) : position_(position) {}
    void load() override {
        if (destroyed_) {
            return;
        }
        queueNextFrame([weak = weak_from_this()] {
            const auto self = weak.lock();
            // Checked again here, because destroy() may have been called between load() and this
            // frame. `self` also keeps the banner alive while its handlers run.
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
        auto& strip = uiElement("Strip", safeArea(root), {0, 0}, {0, HouseAdsSdk::kBannerHeight});
        auto& rt = *strip.getComponent<engine::RectTransform>();
        rt.anchorMin = {0.0f, top ? 1.0f : 0.0f};
        rt.anchorMax = {1.0f, top ? 1.0f : 0.0f};
        rt.pivot = {0.5f, top ? 1.0f : 0.0f};
        auto& image = strip.addComponent<engine::Image>();
        image.color = kStripColour;
        image.raycastTarget = false; // a picture only: taps go to the game (but for its button)
        engine::Text& line =
            label(strip, "Text", text("ad_banner", "Glintway  \xC2\xB7  match every gate, beat your best"),
                  48.0f, engine::Color::white);
        // One line, smaller if it must be; two on a narrow screen, at the least size.
        auto& view = root.addComponent<HouseBannerView>();
        view.line = line;
        view.strip = strip;
        view.refresh();
        view_ = &root;
    }

    AdsSdk::AdPosition position_;
    engine::Ref<engine::GameObject> view_;
    bool destroyed_ = false;
};

// One ad that can be loaded and shown repeatedly until destroy(), which is final: afterwards
// load() and show() do nothing.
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
        // A second show() while the card is open is ignored, even if another load() has finished
        // meanwhile; that load stays ready for later.
        if (!isLoaded() || card_) {
            return;
        }
        loaded_ = false; // shown once
        card_ =
            &buildCard("HouseAdInterstitial", HouseAdsSdk::promotion(true), text("title", "Glintway"),
                       text("ad_text", "Thanks for playing!\nOne more run? Tap to change, match the gate."),
                       [weak = weak_from_this()] {
                           // The ad may be gone while its card is still open; the button then
                           // finds nothing to call.
                           if (const auto self = weak.lock()) {
                               self->close();
                           }
                       });
        onAdOpening.raise();
    }

    void destroy() override {
        // Set before the card goes, so neither a queued load nor a late Close can raise an event
        // afterwards.
        destroyed_ = true;
        loaded_ = false;
        destroyObject(card_);
    }

private:
    void close() {
        if (!card_ || destroyed_) {
            return;
        }
        // The card is cleared before the event, so a handler of onAdClosed can already show the
        // next loaded ad.
        destroyObject(card_);
        onAdClosed.raise();
    }

    engine::Ref<engine::GameObject> card_;
    bool loaded_ = false;
    bool destroyed_ = false;
};

// Follows the interstitial, but has no destroy() and asks no promoter. The reward depends only on
// closing the card, not on any time spent watching.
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
        // Without a promotion the card has only its Close button, so each card that is closed
        // leads to the reward.
        card_ = &buildCard("HouseAdRewardedVideo", std::nullopt, "Bonus", "Thanks for watching!",
                           [weak = weak_from_this()] {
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
        // The reward comes before onAdClosed, so a handler of the closing already knows whether it
        // was earned. The cleared card_ keeps a second Close from paying twice.
        onAdRewarded.raise("bonus", 1.0);
        onAdClosed.raise();
    }

    engine::Ref<engine::GameObject> card_;
    bool loaded_ = false;
};

} // namespace

// Replaces the promoter for later questions; a banner on screen follows at its next refresh, an
// open card keeps its texts. An empty function turns promotions off.
void HouseAdsSdk::setPromoter(Promoter promoter) {
    promoterSlot() = std::move(promoter);
}

std::optional<HouseAdsSdk::Promotion> HouseAdsSdk::promotion(bool forCard) {
    const Promoter& promoter = promoterSlot();
    // Calling an empty std::function would throw, so no promoter means no promotion and the ads
    // use their own texts.
    return promoter ? promoter(forCard) : std::nullopt;
}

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

// Made on first use and then shared: all callers subscribe to the same events and see the same
// loaded state.
std::shared_ptr<AdsSdk::RewardedVideo> HouseAdsSdk::rewardedVideo() {
    if (!rewarded_) {
        rewarded_ = std::make_shared<HouseRewardedVideo>();
    }
    return rewarded_;
}

} // namespace glintway
