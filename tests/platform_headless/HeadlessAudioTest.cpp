/*
 * Overfills the call record of HeadlessAudio and checks that it drops the oldest calls, while the
 * total count and the playing state are unaffected.
 */
#include "platform/headless/HeadlessAudio.hpp"

#include "engine/AudioClip.hpp"

#include <gtest/gtest.h>

namespace {

using engine::HeadlessAudio;

TEST(HeadlessAudioTest, TheRecordKeepsTheMostRecentCallsOnly) {
    HeadlessAudio audio;
    const auto source = audio.createSource();
    const engine::AudioClip move("sounds/move.wav");
    // A long autoplay session: every gate plays a sound.
    const std::size_t total = HeadlessAudio::kKeptCalls * 3 + 7;
    for (std::size_t i = 0; i < total; ++i) {
        audio.setVolume(source, static_cast<float>(i));
    }
    audio.playOneShot(source, move, 0.5f);
    EXPECT_EQ(audio.callCount(), total + 1);
    ASSERT_EQ(audio.calls().size(), HeadlessAudio::kKeptCalls);
    EXPECT_EQ(audio.calls().back().kind, HeadlessAudio::CallKind::PlayOneShot);
    EXPECT_EQ(audio.calls().back().clip, "sounds/move.wav");
    // Oldest first, and the oldest kept is the right one.
    const auto& oldest = audio.calls().front();
    EXPECT_EQ(oldest.kind, HeadlessAudio::CallKind::SetVolume);
    // Each volume equals its call's index, so it tells which call was kept. If kKeptCalls were 4,
    // total would be 19, making 20 calls with indexes 0 to 19, and the oldest kept would be 16.
    EXPECT_FLOAT_EQ(oldest.volume, static_cast<float>(total + 1 - HeadlessAudio::kKeptCalls));
    EXPECT_TRUE(audio.isPlaying(source)) << "what plays does not depend on the record";
    audio.clearCalls();
    EXPECT_TRUE(audio.calls().empty());
    EXPECT_EQ(audio.callCount(), total + 1);
}

} // namespace
