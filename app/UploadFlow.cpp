#include "app/UploadFlow.hpp"

#include "app/Texts.hpp"
#include "engine/GameObject.hpp"
#include "engine/World.hpp"

namespace glintway {

namespace {

engine::GameObject* panelChild(const Menu2D* m, std::size_t index) {
    const UploadWindow* window = m != nullptr ? m->uploadWindow.get() : nullptr;
    if (window == nullptr || window->gameObject().childCount() == 0) {
        return nullptr;
    }
    engine::GameObject& panel = window->gameObject().child(0);
    return index < panel.childCount() ? &panel.child(index) : nullptr;
}

} // namespace

std::string UploadFlow::reasonText(const LeaderboardClient::Submission& s) {
    const std::string& r = s.reason;
    if (r == "replay_mismatch") {
        return Texts::get("reason_replay_mismatch");
    }
    if (r == "bad_record") {
        return Texts::get("reason_bad_record");
    }
    if (r == "unknown_version") {
        return Texts::get("reason_unknown_version");
    }
    if (r == "wrong_board") {
        return Texts::get("reason_wrong_board");
    }
    if (r == "too_large") {
        return Texts::get("reason_too_large");
    }
    if (r == "duplicate_run") {
        return Texts::get("reason_duplicate_run");
    }
    if (r == "bad_name") {
        return Texts::get("reason_bad_name");
    }
    if (r == "unauthorized") {
        return Texts::get("reason_unauthorized");
    }
    if (r == "local_only") {
        return Texts::get("reason_local_only");
    }
    // A reason this game does not know: the server's own words.
    return !s.message.empty() ? s.message : s.reason;
}

void UploadFlow::say(const std::string& text, std::int32_t type) {
    lastMessage_ = text;
    if (Menu2D* m = menu.get()) {
        m->UploadConfirmMessage(text, type);
    }
}

void UploadFlow::showAnswers(bool shown) {
    if (engine::GameObject* answers = panelChild(menu.get(), 3)) {
        answers->setActive(shown);
    }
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
    const auto* send = model != nullptr ? &model->toSend() : nullptr;
    if (client == nullptr || send == nullptr || !send->has_value()) {
        LeaderboardClient::Submission nothing;
        nothing.outcome = LeaderboardClient::Submission::Outcome::refused;
        nothing.reason = client == nullptr ? "local_only" : "nothing";
        showAnswers(false);
        lastType_ = 2;
        say(client == nullptr ? Texts::format("upload_refused", {reasonText(nothing)})
                              : Texts::get("nothing_to_send_hint"),
            2);
        return;
    }
    sending_ = true;
    showAnswers(false);
    // Neither group while the answer is awaited: nothing to press but to wait.
    say(Texts::get("sending"), 3);
    for (const std::size_t group : {1u, 2u}) {
        if (engine::GameObject* g = panelChild(m, group)) {
            g->setActive(false);
        }
    }
    client->submit((*send)->board, (*send)->text,
                   [self = engine::Ref<UploadFlow>(this)](const LeaderboardClient::Submission& s) {
                       if (UploadFlow* f = self.get()) {
                           f->told(s);
                       }
                   });
}

void UploadFlow::told(const LeaderboardClient::Submission& s) {
    sending_ = false;
    Menu2D* m = menu.get();
    using Outcome = LeaderboardClient::Submission::Outcome;
    switch (s.outcome) {
    case Outcome::accepted:
        if (m != nullptr) {
            m->SendScore();
        }
        lastType_ = 0;
        say(Texts::format("upload_accepted", {std::to_string(s.rank), std::to_string(s.of)}), 0);
        break;
    case Outcome::queued:
        // It will go by itself: as good as sent for the send button.
        if (m != nullptr) {
            m->SendScore();
        }
        lastType_ = 1;
        if (s.reason == "offline") {
            say(Texts::get("upload_queued"), 1);
        } else if (s.reason == "busy" || s.reason == "rate_limited") {
            say(Texts::get("upload_busy"), 1);
        } else {
            // Something answered that is not the server's own word ("http_403").
            std::string why = s.reason;
            if (why.starts_with("http_")) {
                why = "HTTP " + why.substr(5);
            }
            say(Texts::format("upload_not_sent", {why}), 1);
        }
        break;
    case Outcome::refused:
        lastType_ = 2;
        say(Texts::format("upload_refused", {reasonText(s)}), 2);
        break;
    }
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
    if (window == nullptr || !window->gameObject().activeSelf() || window->gameObject().childCount() == 0) {
        return;
    }
    // The controller only scales the panel in; out is the same task backwards.
    m->startTask(m->ScaleUIPanel(&window->gameObject().child(0), false, Menu2D::kUploadPanelSeconds));
}

bool UploadFlow::open() const {
    const Menu2D* m = menu.get();
    const UploadWindow* window = m != nullptr ? m->uploadWindow.get() : nullptr;
    return window != nullptr && window->gameObject().activeInHierarchy();
}

} // namespace glintway
