#pragma once

#include "engine/Component.hpp"
#include "engine/Ref.hpp"

namespace glintway {

// The advertising component (banner and interstitial). This header is the
// part the run controller needs; the services issue completes the class.
class AdmobScript : public engine::Component {
public:
    // The live instance, set on its first frame.
    inline static engine::Ref<AdmobScript> Instance;

    bool bShowInterstitial = false;
    float fShowInterstitial = 0.0f;
};

} // namespace glintway
