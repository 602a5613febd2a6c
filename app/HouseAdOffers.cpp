/*
 * Picks which offer the house ads show next, going round the list and skipping those that do not
 * apply. Cards and the banner each keep their own position, so one does not disturb the other.
 * promote() hands this choice to the ads SDK as a callback.
 */
#include "app/HouseAdOffers.hpp"

#include "app/Texts.hpp"
#include "engine/Ref.hpp"
#include "game/GameManager.hpp"

namespace glintway {

void HouseAdOffers::add(Offer offer) {
    offers_.push_back(std::move(offer));
}

std::optional<HouseAdsSdk::Promotion> HouseAdOffers::next(bool forCard) {
    const GameManager* game = GameManager::instance.get();
    if (!forCard && game != nullptr && game->gameState == GameManager::GameState::game) {
        return std::nullopt;
    }
    const std::size_t n = offers_.size();
    // The banner keeps its offer while it applies; a card moves on each time.
    const std::size_t from = forCard ? lastCard_ + 1 : bannerShows_;
    // With three offers and the last card at 2, the search starts at 3 % 3 = 0. The initial
    // lastCard_ wraps to 0 when incremented, so the first card starts at the first offer. An empty
    // list skips the loop and so never divides by zero.
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (from + k) % n;
        const Offer& o = offers_[i];
        // An offer without a test always applies.
        if (o.applies && !o.applies(forCard)) {
            continue;
        }
        (forCard ? lastCard_ : bannerShows_) = i;
        return HouseAdsSdk::Promotion{o.id, Texts::get(o.titleId), Texts::get(o.textId),
                                      Texts::get(o.actionId), o.run};
    }
    return std::nullopt;
}

void HouseAdOffers::promote() {
    // The callback holds a Ref and checks it on each call, so it promotes nothing once this
    // component is gone.
    HouseAdsSdk::setPromoter([self = engine::Ref<HouseAdOffers>(this)](bool forCard) {
        HouseAdOffers* offers = self.get();
        return offers != nullptr ? offers->next(forCard) : std::nullopt;
    });
}

} // namespace glintway
