/*
 * Plays effects on three separate channels and music on a fourth source. Effects go through one
 * helper that restarts their channel, and music goes through PlayMusic, which swaps the clip on
 * the shared source, so one track replaces another. A source that is not set makes the call do
 * nothing.
 */
#include "game/SoundManager.hpp"

namespace glintway {

namespace {

// A new effect cuts the previous one of the same channel only.
void playOn(engine::AudioSource* channel, const engine::AudioClip& clip, float volume) {
    if (channel == nullptr) {
        return;
    }
    channel->stop();
    channel->setVolume(volume);
    channel->playOneShot(clip);
}

} // namespace

void SoundManager::onFirstFrame() {
    PlayMenuMusic();
}

void SoundManager::playSound(const engine::AudioClip& audioClip, float volume) {
    playOn(audioSource.get(), audioClip, volume);
}

void SoundManager::playSound2(const engine::AudioClip& audioClip, float volume) {
    playOn(audioSource2.get(), audioClip, volume);
}

void SoundManager::playSound3(const engine::AudioClip& audioClip, float volume) {
    playOn(audioSource3.get(), audioClip, volume);
}

void SoundManager::PlayMusic(const engine::AudioClip& a, bool isLooping, float volume) {
    engine::AudioSource* music = musicSource.get();
    if (music == nullptr) {
        return;
    }
    // The old track is stopped before its clip is replaced; a source with no clip yet has nothing
    // to stop.
    if (music->clip) {
        music->stop();
    }
    music->clip = a;
    music->loop = isLooping;
    music->setVolume(volume);
    music->play();
}

// Move, miss and gem sounds each use a different channel, so none of them cuts another off.
void SoundManager::playMoveSound() {
    playSound2(moveSound, 0.4f);
}
void SoundManager::playMissSound() {
    playSound3(missSound, 0.4f);
}
void SoundManager::playGemSound() {
    playSound(gemCollectSound, 0.4f);
}
void SoundManager::PlayMenuMusic() {
    PlayMusic(menuMusic, true, 0.275f);
}
void SoundManager::PlayMusicGame() {
    PlayMusic(gameMusic, true, 0.25f);
}
// Unlike the menu and game tracks, this one plays once and does not loop.
void SoundManager::PlayGameOverMusic() {
    PlayMusic(gameOverMusic, false, 0.3f);
}

} // namespace glintway
