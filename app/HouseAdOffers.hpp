#pragma once

#include "engine/Component.hpp"
#include "services/HouseAdsSdk.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace glintway {

// What the house ads promote: something real to do next in the game. Each
// offer has its texts (text-table ids), a test of whether it applies now and
// its action. A card after a game over takes the next offer that applies,
// in turn, so a player sees them all; the banner shows one too, but none
// while a run is on (a tap there belongs to the run).
//
// The game adds: another mode for a player who has learnt one, the best run
// to watch, one more run. Later features add their own with add() (the daily
// run of the Scores screen, once it exists).
class HouseAdOffers : public engine::Component {
public:
    struct Offer {
        std::string id;
        std::string titleId;
        std::string textId;
        std::string actionId;
        // Whether it applies now (the card after a game over, or the banner).
        std::function<bool(bool forCard)> applies;
        std::function<void()> run;
    };

    void add(Offer offer);
    [[nodiscard]] const std::vector<Offer>& offers() const { return offers_; }

    // The promotion for a card (`forCard`) or the banner, now.
    [[nodiscard]] std::optional<HouseAdsSdk::Promotion> next(bool forCard);

    // Makes this the house ads' promoter.
    void promote();

private:
    std::vector<Offer> offers_;
    // The offer the last card showed; the next card starts after it.
    std::size_t lastCard_ = static_cast<std::size_t>(-1);
    std::size_t bannerShows_ = 0;
};

} // namespace glintway
