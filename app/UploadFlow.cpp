/*
 * Runs the dialog that sends a score, from the question to the server's answer. Ask opens the
 * window and puts the question, Confirm checks the run and submits it, and told receives the
 * answer, turns it into words through the reason table and brings the scores model up to date. The
 * sending_ flag is set from the submit until told runs and keeps a second Confirm out. The
 * window's texts pass through say, which also remembers the last one, and the panel's groups are
 * reached by child index.
 */
#include "app/UploadFlow.hpp"

#include "app/Texts.hpp"
#include "engine/GameObject.hpp"
#include "engine/World.hpp"

namespace glintway {

namespace {

// Finds a child of the window's panel, which is the window's own first child. A missing menu,
// window or panel, or an index past the end, gives null, so callers test the result. With four
// children, index 3 is the last that works.
engine::GameObject* panelChild(const Menu2D* m, std::size_t index) {
    const UploadWindow* window = m != nullptr ? m->uploadWindow.get() : nullptr;
    if (window == nullptr || window->gameObject().childCount() == 0) {
        return nullptr;
    }
    engine::GameObject& panel = window->gameObject().child(0);
    return index < panel.childCount() ? &panel.child(index) : nullptr;
}

} // namespace

namespace {

using Kind = UploadFlow::ReasonWords::Kind;

// The last column is `final`, which refusesForGood reads. The kind only chooses the wording, so a
// plain refusal may be final (no_ticket) or not (bad_name). A new reason needs a row here, or it
// is shown in the server's own words.
constexpr UploadFlow::ReasonWords kReasonWords[] = {
    {"replay_mismatch", "reason_replay_mismatch", Kind::refusal, false},
    {"bad_record", "reason_bad_record", Kind::refusal, false},
    {"wrong_board", "reason_wrong_board", Kind::refusal, false},
    {"too_large", "reason_too_large", Kind::refusal, false},
    {"duplicate_run", "reason_duplicate_run", Kind::refusal, false},
    {"bad_name", "reason_bad_name", Kind::refusal, false},
    {"unauthorized", "reason_unauthorized", Kind::refusal, false},
    {"local_only", "reason_local_only", Kind::refusal, false},
    // A game version the server cannot replay: only a newer game helps.
    {"unknown_version", "upload_update_game", Kind::alone, true},
    // Run tickets: a run played without one, on one that is not good (not
    // this player's or board's, not its seed, expired), or on one used up.
    {"no_ticket", "reason_no_ticket", Kind::refusal, true},
    {"bad_ticket", "reason_bad_ticket", Kind::refusal, true},
    {"ticket_spent", "reason_ticket_spent", Kind::refusal, true},
    {"banned", "reason_banned", Kind::refusal, true},
    // Not sent yet; each goes later by itself.
    {"offline", "upload_queued", Kind::notYet, false},
    {"busy", "upload_busy", Kind::notYet, false},
    {"rate_limited", "upload_busy", Kind::notYet, false},
    {"too_fast", "upload_too_fast", Kind::notYet, false},
};

} // namespace

std::span<const UploadFlow::ReasonWords> UploadFlow::reasonWords() {
    return kReasonWords;
}

// The returned pointer leads into the constant table, so it stays valid for the whole run; null
// means the reason is not listed.
const UploadFlow::ReasonWords* UploadFlow::wordsOf(std::string_view reason) {
    for (const ReasonWords& w : kReasonWords) {
        if (w.reason == reason) {
            return &w;
        }
    }
    return nullptr;
}

// An unknown reason counts as not final, so a record is not given up over a word this game cannot
// read.
bool UploadFlow::refusesForGood(std::string_view reason) {
    const ReasonWords* w = wordsOf(reason);
    return w != nullptr && w->final;
}

std::string UploadFlow::reasonText(const LeaderboardClient::Submission& s) {
    if (const ReasonWords* w = wordsOf(s.reason)) {
        return Texts::get(w->text);
    }
    // A reason this game does not know: the server's own words.
    return !s.message.empty() ? s.message : s.reason;
}

std::string UploadFlow::outcomeText(const LeaderboardClient::Submission& s) {
    using Outcome = LeaderboardClient::Submission::Outcome;
    // Looked up before the switch because both the queued and the refused branch need it; null is
    // a normal result here.
    const ReasonWords* w = wordsOf(s.reason);
    switch (s.outcome) {
    case Outcome::accepted:
        return Texts::format("upload_accepted", {std::to_string(s.rank), std::to_string(s.of)});
    case Outcome::held:
        return Texts::get("upload_held");
    case Outcome::queued:
        if (w != nullptr && w->kind == ReasonWords::Kind::notYet) {
            return Texts::get(w->text);
        } else {
            // Something answered that is not the server's own word ("http_403").
            std::string why = s.reason;
            // The first five characters are cut off, so "http_403" reads "HTTP 403". Other
            // unlisted reasons are shown as they came.
            if (why.starts_with("http_")) {
                why = "HTTP " + why.substr(5);
            }
            return Texts::format("upload_not_sent", {why});
        }
    case Outcome::refused:
        break;
    }
    // Only a refusal gets this far. A text of kind alone is a complete sentence and is shown as it
    // is; the others are put inside the "upload_refused" line.
    if (w != nullptr && w->kind == ReasonWords::Kind::alone) {
        return Texts::get(w->text);
    }
    return Texts::format("upload_refused", {reasonText(s)});
}

void UploadFlow::say(const std::string& text, std::int32_t type) {
    // Remembered before the menu is looked up, so lastMessage() is right even when there is no
    // window to show it.
    lastMessage_ = text;
    if (Menu2D* m = menu.get()) {
        m->UploadConfirmMessage(text, type);
    }
}

void UploadFlow::showAnswers(bool shown) {
    if (engine::GameObject* answers = panelChild(menu.get(), 3)) {
        answers->setActive(shown);
    }
    // Showing the answers also hides both result groups, so that an earlier outcome does not stand
    // beside the new question. Hiding the answers leaves the groups alone, and Confirm has to
    // switch them off itself.
    if (shown) {
        for (const std::size_t group : {1u, 2u}) {
            if (engine::GameObject* g = panelChild(menu.get(), group)) {
                g->setActive(false);
            }
        }
    }
}

std::string UploadFlow::question() const {
    const ScoresModel* model = scores.get();
    // Without a model or a run to send, the plain question is asked; Confirm then explains that
    // there is nothing to send.
    if (model == nullptr || !model->toSend()) {
        return Texts::get("send_confirm");
    }
    std::string board;
    switch (model->tab()) {
    case ScoresModel::Tab::colours:
        board = Texts::get("tab_colours");
        break;
    case ScoresModel::Tab::shapes:
        board = Texts::get("tab_shapes");
        break;
    case ScoresModel::Tab::daily:
        board = Texts::get("tab_daily");
        break;
    }
    return Texts::count("send_confirm_run", model->toSend()->record.score, {board});
}

void UploadFlow::Ask() {
    // The name typed last goes with the run, OK pressed or not.
    if (NameEntry* n = names.get()) {
        n->keepTyped();
    }
    if (Menu2D* m = menu.get()) {
        // The order matters: the window is shown, then the question written, and the answers come
        // last, so groups 1 and 2 end up hidden whatever the two calls before did to them.
        m->UploadConfirmShow();
        say(question(), 3);
        showAnswers(true);
    }
}

void UploadFlow::Confirm() {
    Menu2D* m = menu.get();
    if (m == nullptr || sending_) {
        return;
    }
    ScoresModel* model = scores.get();
    LeaderboardClient* client = leaderboard ? leaderboard->get() : nullptr;
    // Points at the model's own optional: null means no model, while a pointer to an empty
    // optional means a model with no run. Both end in the same hint below.
    const auto* send = model != nullptr ? &model->toSend() : nullptr;
    // An unranked run is never sent: the server would not rank it.
    const bool unranked = send != nullptr && send->has_value() && (*send)->record.ticket.empty();
    if (client == nullptr || send == nullptr || !send->has_value() || unranked) {
        LeaderboardClient::Submission nothing;
        nothing.outcome = LeaderboardClient::Submission::Outcome::refused;
        // The missing client is tested first, so "local_only" wins even when there is no run
        // either. "nothing" has no row in the table, which is why that case takes its text from
        // nothing_to_send_hint.
        nothing.reason = client == nullptr ? "local_only" : unranked ? "no_ticket" : "nothing";
        showAnswers(false);
        lastType_ = 2;
        say(client == nullptr || unranked ? outcomeText(nothing) : Texts::get("nothing_to_send_hint"), 2);
        return;
    }
    // Set, like the "sending" message, before submit is called. If the answer came during that
    // call, setting them afterwards would overwrite what told had just written.
    sending_ = true;
    showAnswers(false);
    // Neither group while the answer is awaited: nothing to press but to wait.
    say(Texts::get("sending"), 3);
    for (const std::size_t group : {1u, 2u}) {
        if (engine::GameObject* g = panelChild(m, group)) {
            g->setActive(false);
        }
    }
    // The callback holds a Ref and checks it, since this component may be gone by the time the
    // server answers.
    client->submit((*send)->board, (*send)->text,
                   [self = engine::Ref<UploadFlow>(this)](const LeaderboardClient::Submission& s) {
                       if (UploadFlow* f = self.get()) {
                           f->told(s);
                       }
                   });
}

void UploadFlow::told(const LeaderboardClient::Submission& s) {
    // Cleared first and for every outcome, so a refused run can be confirmed again.
    sending_ = false;
    Menu2D* m = menu.get();
    using Outcome = LeaderboardClient::Submission::Outcome;
    switch (s.outcome) {
    case Outcome::accepted:
        if (m != nullptr) {
            m->SendScore();
        }
        lastType_ = 0;
        say(outcomeText(s), 0);
        break;
    case Outcome::held:
    case Outcome::queued:
        // Held, it is the server's; queued, it will go by itself: as good as
        // sent for the send button.
        if (m != nullptr) {
            m->SendScore();
        }
        lastType_ = 1;
        say(outcomeText(s), 1);
        break;
    // SendScore is not called here, unlike in the other outcomes, because the run has not left the
    // player's hands.
    case Outcome::refused:
        lastType_ = 2;
        say(outcomeText(s), 2);
        break;
    }
    // The run to send is looked up again after every answer, so the next question does not rest on
    // the old choice. The board is refreshed only on acceptance, the one outcome that gives the
    // run a place.
    if (ScoresModel* model = scores.get()) {
        // What was sent, and the board with it.
        model->findToSend();
        if (s.outcome == Outcome::accepted) {
            model->Refresh();
        }
    }
}

void UploadFlow::Close() {
    Menu2D* m = menu.get();
    UploadWindow* window = m != nullptr ? m->uploadWindow.get() : nullptr;
    // A window that is already hidden, or has no panel, is left alone, so Close can be called at
    // any time without starting a stray task.
    if (window == nullptr || !window->gameObject().activeSelf() || window->gameObject().childCount() == 0) {
        return;
    }
    // The controller only scales the panel in; out is the same task backwards.
    m->startTask(m->ScaleUIPanel(&window->gameObject().child(0), false, Menu2D::kUploadPanelSeconds));
}

bool UploadFlow::open() const {
    const Menu2D* m = menu.get();
    const UploadWindow* window = m != nullptr ? m->uploadWindow.get() : nullptr;
    // Asks for activeInHierarchy, so a window under a hidden parent does not count as open even if
    // it is active itself.
    return window != nullptr && window->gameObject().activeInHierarchy();
}

} // namespace glintway
