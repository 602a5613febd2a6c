#pragma once

#include "engine/AudioBackend.hpp"
#include "engine/AudioClip.hpp"
#include "engine/Component.hpp"

namespace engine {

// A channel of sound on a game object.
class AudioSource : public Component {
public:
    AudioClip clip;
    float volume = 1.0f;
    bool loop = false;

    AudioSource() = default;
    AudioSource(const AudioSource& other);
    ~AudioSource() override;

    void play();
    // Layered on the source at its volume times `volumeScale`.
    void playOneShot(const AudioClip& oneShot, float volumeScale = 1.0f);
    // Ends the clip and the one-shots.
    void stop();
    [[nodiscard]] bool isPlaying() const;
    // Changes the volume of what plays now as well.
    void setVolume(float v);

    void onDestroy() override;

private:
    AudioBackend::SourceId source();
    AudioBackend::SourceId id_ = 0;
    bool hasId_ = false;
};

} // namespace engine
