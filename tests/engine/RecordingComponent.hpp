#pragma once

#include "engine/Component.hpp"
#include "engine/GameObject.hpp"

#include <string>
#include <vector>

namespace enginetest {

// Appends "<tag>.<callback>" to a shared journal for every callback it gets.
class Recorder : public engine::Component {
public:
    std::vector<std::string>* journal = nullptr;
    std::string tag;

    Recorder(std::vector<std::string>* j, std::string t) : journal(j), tag(std::move(t)) {}

    void onCreate() override { note("create"); }
    void onFirstFrame() override { note("first"); }
    void onFrame() override { note("frame"); }
    void onAfterFrame() override { note("after"); }
    void onDestroy() override { note("destroy"); }
    void onTriggerBegin(engine::GameObject& other) override { note("trigger:" + other.name()); }

private:
    void note(const std::string& what) {
        if (journal != nullptr) {
            journal->push_back(tag + "." + what);
        }
    }
};

// A Recorder that says where it runs in each pass.
template <int Order>
class OrderedRecorder : public Recorder {
public:
    using Recorder::Recorder;
    [[nodiscard]] int executionOrder() const override { return Order; }
};

} // namespace enginetest
