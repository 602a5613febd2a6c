/*
 * Records tween callbacks so that a test can step the world first and check arguments and
 * transforms afterwards. declareMessages ties message names to handlers, which append to public
 * vectors or count calls; OnChain also requests a further tween from inside the callback.
 */
#pragma once

#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/Transform.hpp"
#include "engine/Value.hpp"
#include "tween/swayLine.hpp"

#include <glm/vec3.hpp>

#include <vector>

namespace tweentest {

// A callback receiver: records what each named callback brought, and where the
// watched object stood when a completion arrived.
class Probe : public engine::Component {
public:
    std::vector<engine::Value> updates;
    std::vector<engine::Value> completes;
    std::vector<float> floats;
    std::vector<glm::vec3> positionsAtComplete;
    std::vector<glm::vec3> scalesAtComplete;
    engine::Ref<engine::GameObject> watched;
    int bare = 0;
    // OnChain: each call requests one more MoveBy of +1 on x for this object.
    int chainLeft = 0;

    static void declareMessages(engine::MessageTable& t) {
        t.handle("OnTweenUpdate", &Probe::OnTweenUpdate);
        t.handle("OnTweenComplete", &Probe::OnTweenComplete);
        t.handle("OnFloat", &Probe::OnFloat);
        t.handle("OnBare", &Probe::OnBare);
        t.handle("OnChain", &Probe::OnChain);
    }

    void OnTweenUpdate(engine::Value v) { updates.push_back(v); }
    void OnTweenComplete(engine::Value v) {
        completes.push_back(v);
        // Without a watched object the probe samples its own. Each completion adds one entry to
        // completes, positionsAtComplete and scalesAtComplete, so equal indexes belong together
        // unless OnChain, which adds a position alone, is also in use.
        engine::GameObject* w = watched ? watched.get() : &gameObject();
        positionsAtComplete.push_back(w->transform().position());
        scalesAtComplete.push_back(w->transform().localScale());
    }
    void OnFloat(float v) { floats.push_back(v); }
    void OnBare() { ++bare; }
    void OnChain() {
        positionsAtComplete.push_back(transform().position());
        // The position is stored before this test, so chainLeft = 3 yields four positions: three
        // calls that request another move and a last one that does not.
        if (chainLeft > 0) {
            --chainLeft;
            glintway::swayLine::MoveBy(gameObject(),
                                       glintway::swayLine::Params({"position", glm::vec3(1, 0, 0), "duration",
                                                                   0.1f, "onComplete", "OnChain"}));
        }
    }
};

} // namespace tweentest
