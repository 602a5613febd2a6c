#pragma once

#include "engine/AudioClip.hpp"

#include <cstdint>

namespace engine {

// What an audio source needs from the platform. A source plays one clip
// (replaced by the next play) plus any number of one-shots layered on it.
class AudioBackend {
public:
    using SourceId = std::uint32_t;

    virtual ~AudioBackend() = default;

    [[nodiscard]] virtual SourceId createSource() = 0;
    virtual void destroySource(SourceId source) = 0;
    // Replaces the source's clip and starts it from the beginning.
    virtual void play(SourceId source, const AudioClip& clip, float volume, bool loop) = 0;
    // Plays the clip once on top of whatever the source plays.
    virtual void playOneShot(SourceId source, const AudioClip& clip, float volume) = 0;
    // Stops the clip and every one-shot of the source.
    virtual void stop(SourceId source) = 0;
    virtual void setVolume(SourceId source, float volume) = 0;
    [[nodiscard]] virtual bool isPlaying(SourceId source) const = 0;
    // 0 mutes everything, 1 is full volume.
    virtual void setMasterVolume(float volume) = 0;
};

} // namespace engine
