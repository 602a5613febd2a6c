#pragma once

#include "app/NameEntry.hpp"
#include "app/ScoresModel.hpp"
#include "engine/Component.hpp"
#include "engine/Ref.hpp"
#include "services/LeaderboardService.hpp"
#include "ui/Menu2D.hpp"

#include <cstdint>
#include <string>

namespace glintway {

// The score screen's send dialog, around the menu controller's upload
// window. The send button keeps the name typed on the keyboard and asks;
// "yes" sends the tab's best run to the leaderboard and the window says what
// really happened: accepted with the player's place (type 0), queued until
// the game is online (type 1), or refused with the server's reason (type 2).
// "no" and "OK" close the window again.
//
// The window's panel holds, by child index: 0 the message, 1 the group shown
// once a run is accepted, 2 the group shown when it is not (yet), 3 the
// question's answers.
class UploadFlow : public engine::Component {
public:
    engine::Ref<Menu2D> menu;
    engine::Ref<ScoresModel> scores;
    engine::Ref<LeaderboardService> leaderboard;
    engine::Ref<NameEntry> names;

    // The send-score button.
    void Ask();
    void Confirm();
    void Close();
    [[nodiscard]] bool open() const;
    // Between "yes" and the first answer.
    [[nodiscard]] bool sending() const { return sending_; }
    // The last outcome told (for tools and tests): -1 none yet, else its type.
    [[nodiscard]] std::int32_t lastType() const { return lastType_; }
    [[nodiscard]] const std::string& lastMessage() const { return lastMessage_; }

    // The player's words for a refusal's reason.
    [[nodiscard]] static std::string reasonText(const LeaderboardClient::Submission& s);

private:
    // "Send your best run, N points, to the Colours board?"
    [[nodiscard]] std::string question() const;
    void told(const LeaderboardClient::Submission& s);
    void say(const std::string& text, std::int32_t type);
    void showAnswers(bool shown);

    bool sending_ = false;
    std::int32_t lastType_ = -1;
    std::string lastMessage_;
};

} // namespace glintway
