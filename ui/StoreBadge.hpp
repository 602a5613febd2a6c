#pragma once

#include "engine/Component.hpp"

namespace glintway {

// A badge beside a store link: it hides, for good, once the link has been used
// (its preference is 1), at its next frame or at any later launch. Never shows
// itself.
class StoreBadge : public engine::Component {
public:
    void onFirstFrame() override;
    void onFrame() override;

protected:
    [[nodiscard]] virtual const char* preferenceKey() const = 0;
    // The class-level flag of this kind of badge.
    [[nodiscard]] virtual bool& updateFlag() const = 0;
    void Check();
};

} // namespace glintway
