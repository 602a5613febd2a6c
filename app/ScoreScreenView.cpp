/*
 * Copies the state of the profile, the scores model, the replay and the upload into the score
 * screen's widgets on each frame. It keeps nothing of its own between frames: the run to send
 * comes from the model, and the client is asked by board and digest whether that run was sent,
 * held or refused. Those answers decide the send button's state and which hint is shown.
 */
#include "app/ScoreScreenView.hpp"

#include "app/ModeBests.hpp"
#include "app/Texts.hpp"
#include "engine/World.hpp"
#include "services/OvGlobals.hpp"

#include <optional>
#include <string>

namespace glintway {

void ScoreScreenView::onFrame() {
    if (engine::Text* t = nameText.get()) {
        t->text = Texts::playerName(OvGlobals::playerName);
    }
    if (engine::Button* watch = watchButton.get()) {
        watch->interactable = replay && replay->hasBest();
    }
    const ScoresModel* m = model.get();
    // Without a model the name and the watch button are still current, and the rest keeps what it
    // last showed.
    if (m == nullptr) {
        return;
    }
    // The tab's own best: what its board ranks and Send sends.
    ModeBests::Kind kind = ModeBests::Kind::colours;
    if (m->tab() == ScoresModel::Tab::shapes) {
        kind = ModeBests::Kind::shapes;
    } else if (m->tab() == ScoresModel::Tab::daily) {
        kind = ModeBests::Kind::daily;
    }
    if (engine::Text* t = bestText.get()) {
        const std::string best =
            std::to_string(ModeBests::get(world().preferences(), kind, m->runsFolder, DailyRun::today()));
        if (t->text != best) {
            t->text = best;
        }
    }
    if (engine::Text* t = bestLabel.get()) {
        const std::string label = Texts::get(kind == ModeBests::Kind::daily ? "best_today" : "best");
        if (t->text != label) {
            t->text = label;
        }
    }
    const LeaderboardClient* client = m->leaderboard ? m->leaderboard->get() : nullptr;
    const auto& send = m->toSend();
    // The digest is taken of the record's text, so a new best run has its own digest and can be
    // sent after an older one was.
    const bool sent = client != nullptr && send && client->wasSentDigest(send->board, send->digest);
    const bool held = sent && client->wasHeldDigest(send->board, send->digest);
    // A refusal that stands for good: this run is not offered again.
    std::optional<std::string> refusal;
    if (client != nullptr && send && !sent) {
        refusal = client->refusalOf(send->board, send->digest);
        if (refusal && !UploadFlow::refusesForGood(*refusal)) {
            // A refusal that may pass is dropped here, which leaves the button usable for another
            // try.
            refusal.reset();
        }
    }
    const bool busy = upload && upload->sending();
    if (engine::Button* b = sendButton.get()) {
        b->interactable = client != nullptr && send && !sent && !busy && !refusal;
    }
    if (engine::GameObject* hint = sentHint.get()) {
        // A held run counts as sent but is explained by the other hint below, so the two never
        // show together.
        hint->setActive(client != nullptr && send && sent && !held);
    }
    std::string why;
    if (client == nullptr) {
        why = Texts::get("no_leaderboard_hint");
    } else if (!send) {
        why = !m->onlyUnranked()                    ? Texts::get("nothing_to_send_hint")
              : m->tab() == ScoresModel::Tab::daily ? Texts::get("send_unranked_hint")
                                                    : Texts::get("send_unranked_run_hint");
    } else if (held) {
        why = Texts::get("sent_held_hint");
    } else if (refusal) {
        // This submission is filled in only so that outcomeText can word the refusal; nothing is
        // sent.
        LeaderboardClient::Submission s;
        s.outcome = LeaderboardClient::Submission::Outcome::refused;
        s.reason = *refusal;
        why = UploadFlow::outcomeText(s);
    }
    if (engine::Text* t = sendHint.get()) {
        t->gameObject().setActive(!why.empty());
        t->text = why;
    }
}

} // namespace glintway
