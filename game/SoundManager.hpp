#pragma once

#include "engine/AudioClip.hpp"
#include "engine/AudioSource.hpp"
#include "engine/Ref.hpp"
#include "game/ManagerBase.hpp"

namespace glintway {

// Effects on three channels, so effects of different kinds cut only each
// other, and one music channel. Clips and channels are set in the scene.
class SoundManager : public ManagerBase {
public:
    engine::AudioClip moveSound;
    engine::AudioClip gemCollectSound;
    engine::AudioClip missSound;
    engine::Ref<engine::AudioSource> audioSource;
    engine::Ref<engine::AudioSource> audioSource2;
    engine::Ref<engine::AudioSource> audioSource3;
    engine::AudioClip gameMusic;
    engine::AudioClip menuMusic;
    engine::AudioClip gameOverMusic;
    engine::Ref<engine::AudioSource> musicSource;

    void onFirstFrame() override;

    void playSound(const engine::AudioClip& audioClip, float volume);
    void playSound2(const engine::AudioClip& audioClip, float volume);
    void playSound3(const engine::AudioClip& audioClip, float volume);
    // Replaces the music; a clip already playing starts again.
    void PlayMusic(const engine::AudioClip& a, bool isLooping, float volume);

    void playMoveSound();
    void playMissSound();
    void playGemSound();
    void PlayMenuMusic();
    void PlayMusicGame();
    void PlayGameOverMusic();
};

} // namespace glintway
