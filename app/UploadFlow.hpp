#pragma once

#include "app/NameEntry.hpp"
#include "app/ScoresModel.hpp"
#include "engine/Component.hpp"
#include "engine/Ref.hpp"
#include "services/LeaderboardService.hpp"
#include "ui/Menu2D.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace glintway {

// The score screen's send dialog, around the menu controller's upload
// window. The send button keeps the name typed on the keyboard and asks;
// "yes" sends the tab's best run to the leaderboard and the window says what
// really happened: accepted with the player's place (type 0), held for a
// moderator's look or queued until the game is online (type 1), or refused
// with the server's reason (type 2). "no" and "OK" close the window again.
// Only a run played on a ticket is ever sent: an unranked one stays here.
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

    // The server's reasons (server/README.md) and the client's own, in the
    // player's words: one table, so a reason's name is changed in one place.
    struct ReasonWords {
        enum class Kind {
            refusal, // "Not accepted: " and the text
            alone,   // the text by itself, a refusal
            notYet,  // the text by itself: not sent yet, it goes later by itself
        };
        std::string_view reason;
        // The text's id in the tables.
        const char* text;
        Kind kind;
        // The same record is refused again whatever the player does: Send is
        // not offered for it again.
        bool final;
    };
    [[nodiscard]] static std::span<const ReasonWords> reasonWords();
    [[nodiscard]] static const ReasonWords* wordsOf(std::string_view reason);

    // The player's words for a refusal's reason.
    [[nodiscard]] static std::string reasonText(const LeaderboardClient::Submission& s);
    // The whole line for an outcome: "Score sent! …", "Your run is being
    // checked…", "Not sent yet …", "Not accepted: …".
    [[nodiscard]] static std::string outcomeText(const LeaderboardClient::Submission& s);
    // Whether the server's refusal of a record stands for good (final).
    [[nodiscard]] static bool refusesForGood(std::string_view reason);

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
