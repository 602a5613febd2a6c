#pragma once

#include "app/GlintwayScene.hpp"
#include "engine/Component.hpp"

#include <string>
#include <vector>

namespace glintway {

// Opens one screen by itself, as a player would reach it, for screenshots and
// tests (`--show SCREEN`). ready() holds once the screen has been up long
// enough for its slides and fades to finish.
class ScreenTour : public engine::Component {
public:
    // The screens it knows.
    [[nodiscard]] static const std::vector<std::string>& screens();
    [[nodiscard]] static bool known(const std::string& name);

    // Set before the first frame.
    std::string target = "menu";
    GlintwayScene scene;
    // Seconds of real time between reaching the screen and ready().
    float settle = 0.8f;

    void onFrame() override;
    [[nodiscard]] bool ready() const { return ready_; }

private:
    // One step towards the target; true once it is reached.
    bool advance();

    int step_ = 0;
    float reachedAt_ = -1.0f;
    float stepAt_ = 0.0f;
    bool ready_ = false;
};

} // namespace glintway
