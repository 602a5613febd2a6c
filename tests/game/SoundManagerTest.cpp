/*
 * Drives the sound component and checks the calls that the headless audio backend recorded. The
 * fixture puts four audio sources and the component on one object, wires channels and clips, and
 * runs one step before each test body. Effects must cut only what plays on their own channel,
 * music must stop and start from the beginning, and a missing channel must not log an error.
 */
#include "game/SoundManager.hpp"

#include "tests/TestWorld.hpp"

namespace glintway {
namespace {

class SoundManagerTest : public engine::TestWorld {
protected:
    // The fields are set before the first step, so the component's first frame already finds its
    // channels and clips.
    SoundManagerTest() {
        engine::GameObject& o = world().createObject("Sound");
        auto* a = &o.addComponent<engine::AudioSource>();
        auto* b = &o.addComponent<engine::AudioSource>();
        auto* c = &o.addComponent<engine::AudioSource>();
        auto* m = &o.addComponent<engine::AudioSource>();
        sound = &o.addComponent<SoundManager>();
        sound->audioSource = a;
        sound->audioSource2 = b;
        sound->audioSource3 = c;
        sound->musicSource = m;
        sound->moveSound = engine::AudioClip("sounds/move.wav");
        sound->missSound = engine::AudioClip("sounds/miss.wav");
        sound->gemCollectSound = engine::AudioClip("sounds/gem.wav");
        sound->menuMusic = engine::AudioClip("sounds/menu_music.wav");
        sound->gameMusic = engine::AudioClip("sounds/game_music.wav");
        sound->gameOverMusic = engine::AudioClip("sounds/gameover.wav");
        step();
    }
    SoundManager* sound = nullptr;
};

TEST_F(SoundManagerTest, EffectsCutOnlyTheirOwnChannel) {
    using Kind = engine::HeadlessAudio::CallKind;
    auto& audio = platform().headlessAudio();
    sound->playMissSound();
    step(6);
    // Drops the calls made so far, the miss sound's included, so the loop below sees only what the
    // two move sounds cause.
    audio.clearCalls();
    sound->playMoveSound();
    step(6);
    sound->playMoveSound();
    EXPECT_TRUE(sound->audioSource3->isPlaying()) << "the move sound stopped the miss sound";
    EXPECT_TRUE(sound->audioSource2->isPlaying());
    // The second move sound stops the first on its channel, and nothing else.
    std::vector<engine::HeadlessAudio::Call> shots;
    std::size_t stopsBetween = 0;
    for (const auto& c : audio.calls()) {
        if (c.kind == Kind::PlayOneShot) {
            shots.push_back(c);
        } else if (c.kind == Kind::Stop) {
            // The one accepted order is shot, stop, shot. A stop before the first shot finds a
            // size of 0 and one after the second finds 2, and both fail here.
            ASSERT_EQ(shots.size(), 1u) << "a stop outside the second effect";
            EXPECT_EQ(c.source, shots[0].source);
            ++stopsBetween;
        }
    }
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(stopsBetween, 1u);
    EXPECT_EQ(shots[1].clip, "sounds/move.wav");
    EXPECT_FLOAT_EQ(shots[1].volume, 0.4f);
}

TEST_F(SoundManagerTest, MusicReplacesTheMusicAndStartsFromTheBeginning) {
    struct Case {
        void (*play)(SoundManager&);
        const char* clip;
        bool loop;
        float volume;
    };
    const Case cases[] = {
        {[](SoundManager& s) { s.PlayMusicGame(); }, "sounds/game_music.wav", true, 0.25f},
        {[](SoundManager& s) { s.PlayGameOverMusic(); }, "sounds/gameover.wav", false, 0.3f},
        {[](SoundManager& s) { s.PlayMenuMusic(); }, "sounds/menu_music.wav", true, 0.275f},
        // Again: a clip already playing starts over.
        {[](SoundManager& s) { s.PlayMenuMusic(); }, "sounds/menu_music.wav", true, 0.275f},
    };
    auto& audio = platform().headlessAudio();
    // The cases share one fixture and run in order with no step between them, so from the second
    // on each replaces the music started by the case before.
    for (const Case& c : cases) {
        audio.clearCalls();
        c.play(*sound);
        // With two calls or more, front() and back() are different entries, so the stop and the
        // play checked below cannot be the same call.
        ASSERT_GE(audio.calls().size(), 2u);
        EXPECT_EQ(audio.calls().front().kind, engine::HeadlessAudio::CallKind::Stop) << c.clip;
        const auto& last = audio.calls().back();
        EXPECT_EQ(last.kind, engine::HeadlessAudio::CallKind::Play);
        EXPECT_EQ(last.clip, c.clip);
        EXPECT_EQ(last.loop, c.loop);
        EXPECT_FLOAT_EQ(last.volume, c.volume);
    }
}

// The error count covers the world's whole log, so an error logged during the fixture's own step
// would fail this test too.
TEST_F(SoundManagerTest, AMissingChannelIsSkipped) {
    sound->audioSource.reset();
    sound->musicSource.reset();
    sound->playGemSound();
    sound->PlayMusicGame();
    EXPECT_EQ(world().log().errorCount(), 0u);
}

} // namespace
} // namespace glintway
