#include "platform/sdl/SdlAudio.hpp"

#include "engine/AudioClip.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;

// Sound through SDL's disk driver: the mixed samples land in a raw file, in
// real time, so a test can see what was heard and when it stopped. The smoke
// script sets SDL_AUDIODRIVER=disk and SDL_DISKAUDIOFILE itself; run alone,
// the test sets them.
class SdlAudioTest : public ::testing::Test {
protected:
    static constexpr int kRate = 44100;
    static constexpr std::int16_t kAmplitude = 16000;

    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("glintway-audio-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "sounds");
        setenv("SDL_AUDIODRIVER", "disk", 0);
        // The caller's file if it named one, else one of this test's own.
        static const std::string given =
            std::getenv("SDL_DISKAUDIOFILE") ? std::getenv("SDL_DISKAUDIOFILE") : "";
        output_ = given.empty() ? (dir_ / "out.raw").string() : given;
        setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
        writeTone("sounds/tone.wav", 2.0);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A 440 Hz mono tone as 16-bit PCM.
    void writeTone(const std::string& name, double seconds) const {
        const auto frames = static_cast<std::uint32_t>(seconds * kRate);
        std::ofstream f(dir_ / name, std::ios::binary);
        auto u32 = [&](std::uint32_t v) {
            f.write(reinterpret_cast<const char*>(&v), 4);
        };
        auto u16 = [&](std::uint16_t v) {
            f.write(reinterpret_cast<const char*>(&v), 2);
        };
        f.write("RIFF", 4);
        u32(36 + frames * 2);
        f.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(1);
        u32(kRate);
        u32(kRate * 2);
        u16(2);
        u16(16);
        f.write("data", 4);
        u32(frames * 2);
        for (std::uint32_t i = 0; i < frames; ++i) {
            u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(
                std::lround(kAmplitude * std::sin(2.0 * M_PI * 440.0 * i / kRate)))));
        }
    }

    // What the device played, as one absolute peak per 10 ms (all channels).
    struct Heard {
        std::vector<int> peaks;
        [[nodiscard]] int loudest() const {
            return peaks.empty() ? 0 : *std::max_element(peaks.begin(), peaks.end());
        }
        // Number of 10 ms slices at the end with nothing in them.
        [[nodiscard]] int silentTail() const {
            int n = 0;
            for (auto it = peaks.rbegin(); it != peaks.rend() && *it == 0; ++it) {
                ++n;
            }
            return n;
        }
        [[nodiscard]] int loudSlices() const {
            return static_cast<int>(
                std::count_if(peaks.begin(), peaks.end(), [](int p) { return p > 1000; }));
        }
    };

    // Closes the device (flushing the file) and reads what it wrote.
    Heard finish(std::unique_ptr<SdlAudio>& audio) {
        int freq = 0;
        Uint16 format = 0;
        int channels = 0;
        EXPECT_EQ(Mix_QuerySpec(&freq, &format, &channels), 1);
        audio.reset();
        EXPECT_EQ(format, AUDIO_S16SYS) << "the test reads 16-bit samples";
        std::ifstream f(output_, std::ios::binary);
        std::vector<std::int16_t> samples;
        std::int16_t s = 0;
        while (f.read(reinterpret_cast<char*>(&s), 2)) {
            samples.push_back(s);
        }
        Heard heard;
        const std::size_t slice = static_cast<std::size_t>(freq / 100 * channels);
        for (std::size_t i = 0; slice > 0 && i + slice <= samples.size(); i += slice) {
            int peak = 0;
            for (std::size_t k = i; k < i + slice; ++k) {
                peak = std::max(peak, std::abs(static_cast<int>(samples[k])));
            }
            heard.peaks.push_back(peak);
        }
        return heard;
    }

    std::unique_ptr<SdlAudio> open() {
        auto audio = std::make_unique<SdlAudio>(dir_.string());
        EXPECT_TRUE(audio->hasDevice()) << "the disk audio driver did not open";
        return audio;
    }

    fs::path dir_;
    std::string output_;
    const AudioClip tone_{"sounds/tone.wav"};
};

TEST_F(SdlAudioTest, APlayingClipIsHeardAndStopSilencesIt) {
    auto audio = open();
    ASSERT_TRUE(audio->hasDevice());
    const auto source = audio->createSource();
    audio->play(source, tone_, 1.0f, true);
    EXPECT_TRUE(audio->isPlaying(source));
    SDL_Delay(400);
    audio->stop(source);
    EXPECT_FALSE(audio->isPlaying(source));
    SDL_Delay(400);
    const Heard heard = finish(audio);
    EXPECT_GT(heard.loudSlices(), 10);                         // a good part of the 0.4 s sounded
    EXPECT_NEAR(heard.loudest(), kAmplitude, kAmplitude / 10); // at full volume
    EXPECT_GE(heard.silentTail(), 15);                         // and then nothing, for 0.15 s and more
}

TEST_F(SdlAudioTest, StopAlsoEndsTheOneShots) {
    auto audio = open();
    ASSERT_TRUE(audio->hasDevice());
    const auto source = audio->createSource();
    audio->playOneShot(source, tone_, 1.0f);
    audio->playOneShot(source, tone_, 0.5f);
    EXPECT_TRUE(audio->isPlaying(source));
    SDL_Delay(300);
    audio->stop(source);
    EXPECT_FALSE(audio->isPlaying(source));
    SDL_Delay(400);
    const Heard heard = finish(audio);
    EXPECT_GT(heard.loudSlices(), 8);
    EXPECT_GE(heard.silentTail(), 15);
}

TEST_F(SdlAudioTest, StoppingOneSourceLeavesTheOthersPlaying) {
    auto audio = open();
    ASSERT_TRUE(audio->hasDevice());
    const auto a = audio->createSource();
    const auto b = audio->createSource();
    audio->play(a, tone_, 1.0f, true);
    audio->playOneShot(b, tone_, 1.0f);
    audio->stop(a);
    EXPECT_FALSE(audio->isPlaying(a));
    EXPECT_TRUE(audio->isPlaying(b));
    SDL_Delay(200);
    const Heard heard = finish(audio);
    EXPECT_GT(heard.loudSlices(), 5);
}

TEST_F(SdlAudioTest, SourceVolumeScalesWhatIsHeard) {
    auto audio = open();
    ASSERT_TRUE(audio->hasDevice());
    const auto source = audio->createSource();
    audio->play(source, tone_, 1.0f, true);
    audio->setVolume(source, 0.5f);
    SDL_Delay(300);
    const Heard heard = finish(audio);
    EXPECT_NEAR(heard.loudest(), kAmplitude / 2, kAmplitude / 10);
}

TEST_F(SdlAudioTest, MasterVolumeZeroMutesEverything) {
    auto audio = open();
    ASSERT_TRUE(audio->hasDevice());
    audio->setMasterVolume(0.0f);
    const auto source = audio->createSource();
    audio->play(source, tone_, 1.0f, true);
    audio->playOneShot(source, tone_, 1.0f);
    SDL_Delay(300);
    const Heard heard = finish(audio);
    EXPECT_FALSE(heard.peaks.empty());
    EXPECT_EQ(heard.loudest(), 0);

    // The mute belongs to that device: the next one starts at full volume.
    audio = open();
    const auto next = audio->createSource();
    audio->play(next, tone_, 1.0f, true);
    SDL_Delay(300);
    EXPECT_GT(finish(audio).loudSlices(), 10);
}

TEST_F(SdlAudioTest, ACueThatEndsStopsPlaying) {
    writeTone("sounds/blip.wav", 0.05);
    auto audio = open();
    ASSERT_TRUE(audio->hasDevice());
    const auto source = audio->createSource();
    audio->play(source, AudioClip("sounds/blip.wav"), 1.0f, false);
    EXPECT_TRUE(audio->isPlaying(source));
    SDL_Delay(300);
    EXPECT_FALSE(audio->isPlaying(source));
}

TEST_F(SdlAudioTest, MissingOrUnsafeClipsAreSkipped) {
    auto audio = open();
    const auto source = audio->createSource();
    audio->play(source, AudioClip("sounds/missing.wav"), 1.0f, false);
    audio->playOneShot(source, AudioClip("../outside.wav"), 1.0f);
    audio->playOneShot(source, AudioClip("/etc/passwd"), 1.0f);
    EXPECT_FALSE(audio->isPlaying(source));
    audio->destroySource(source);
    EXPECT_FALSE(audio->isPlaying(source));
}

// The game's music is Ogg Vorbis; the scene names it "X.wav" and the .ogg
// beside that name is what plays (decoded ahead on a thread).
TEST_F(SdlAudioTest, MusicNamedAsWavPlaysFromItsOggFile) {
    fs::copy_file(fs::path(GLINTWAY_TEST_ASSET_DIR) / "sounds" / "menu_music.ogg",
                  dir_ / "sounds" / "music.ogg");
    auto audio = open();
    ASSERT_TRUE(audio->hasDevice());
    const auto source = audio->createSource();
    audio->play(source, AudioClip("sounds/music.wav"), 1.0f, true);
    EXPECT_TRUE(audio->isPlaying(source));
    SDL_Delay(500);
    const Heard heard = finish(audio);
    EXPECT_GT(heard.loudSlices(), 10);
}

// Held plays (the browser's first frame) count as playing and sound only
// once released; a stop before that drops them, and the latest play wins.
TEST_F(SdlAudioTest, HeldPlaysStartOnReleaseUnlessStopped) {
    writeTone("sounds/other.wav", 2.0);
    auto audio = open();
    ASSERT_TRUE(audio->hasDevice());
    audio->hold();
    const auto kept = audio->createSource();
    const auto dropped = audio->createSource();
    audio->play(kept, AudioClip("sounds/other.wav"), 1.0f, true);
    audio->play(kept, tone_, 1.0f, true); // replaces the held one
    audio->playOneShot(dropped, tone_, 1.0f);
    EXPECT_TRUE(audio->isPlaying(kept));
    EXPECT_TRUE(audio->isPlaying(dropped));
    audio->stop(dropped);
    EXPECT_FALSE(audio->isPlaying(dropped));
    SDL_Delay(300);
    audio->release();
    EXPECT_TRUE(audio->isPlaying(kept));
    EXPECT_FALSE(audio->isPlaying(dropped));
    SDL_Delay(400);
    const Heard heard = finish(audio);
    ASSERT_GT(heard.peaks.size(), 40u);
    // Silent while held, heard after.
    EXPECT_EQ(*std::max_element(heard.peaks.begin(), heard.peaks.begin() + 20), 0);
    EXPECT_GT(heard.loudSlices(), 20);
}

// A window's audio opens after its first frame: plays before that are held
// (and count as playing), and sound once the device opens; decoding then
// runs on threads, and a play whose clip is not decoded yet waits for a
// later frame's update() instead of the frame waiting for it.
TEST_F(SdlAudioTest, ADeviceOpenedLaterPlaysWhatWasAskedBefore) {
    auto audio = std::make_unique<SdlAudio>(dir_.string(), true, true);
    EXPECT_FALSE(audio->hasDevice());
    const auto source = audio->createSource();
    audio->play(source, tone_, 1.0f, true);
    EXPECT_TRUE(audio->isPlaying(source));
    audio->release();
    ASSERT_TRUE(audio->hasDevice()) << "the disk audio driver did not open";
    EXPECT_TRUE(audio->isPlaying(source));
    for (int i = 0; i < 100; ++i) {
        audio->update(); // the frames after the first
        SDL_Delay(5);
    }
    const Heard heard = finish(audio);
    EXPECT_GT(heard.loudSlices(), 20);
}

TEST(SdlAudioSilent, WithoutADeviceEverythingIsAccepted) {
    SdlAudio audio("/nonexistent", false);
    EXPECT_FALSE(audio.hasDevice());
    const auto a = audio.createSource();
    const auto b = audio.createSource();
    EXPECT_NE(a, b);
    audio.play(a, AudioClip("sounds/x.wav"), 1.0f, true);
    audio.playOneShot(a, AudioClip("sounds/x.wav"), 1.0f);
    audio.setVolume(a, 0.3f);
    audio.setMasterVolume(0.0f);
    audio.stop(a);
    audio.destroySource(a);
    EXPECT_FALSE(audio.isPlaying(b));
}

} // namespace
} // namespace engine
