/*
 * Forwards a component's sound calls to the world's audio backend through one source, created at
 * the first non-empty clip and given back in onDestroy.
 */
#include "engine/AudioSource.hpp"

#include "engine/World.hpp"

namespace engine {

// The id is left out: with a shared one, destroying either object would end the other's source.
AudioSource::AudioSource(const AudioSource& other)
    : Component(other), clip(other.clip), volume(other.volume), loop(other.loop) {}

AudioSource::~AudioSource() = default;

AudioBackend::SourceId AudioSource::source() {
    if (!hasId_) {
        id_ = world().audio().createSource();
        hasId_ = true;
    }
    return id_;
}

void AudioSource::play() {
    if (clip) {
        world().audio().play(source(), clip, volume, loop);
    }
}

void AudioSource::playOneShot(const AudioClip& oneShot, float volumeScale) {
    if (oneShot) {
        // Volume 0.5 with scale 0.5 reaches the backend as 0.25.
        world().audio().playOneShot(source(), oneShot, volume * volumeScale);
    }
}

void AudioSource::stop() {
    if (hasId_) {
        world().audio().stop(id_);
    }
}

bool AudioSource::isPlaying() const {
    return hasId_ && world().audio().isPlaying(id_);
}

void AudioSource::setVolume(float v) {
    volume = v;
    // Without a source, the stored value waits for the next play.
    if (hasId_) {
        world().audio().setVolume(id_, v);
    }
}

void AudioSource::onDestroy() {
    if (hasId_) {
        world().audio().destroySource(id_);
        // A repeated call then destroys nothing.
        hasId_ = false;
    }
}

} // namespace engine
