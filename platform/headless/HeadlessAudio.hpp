#pragma once

#include "engine/AudioBackend.hpp"

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace engine {

// Records what the game asks of the audio, for tests. A looping clip plays
// until stopped; a clip or one-shot without a known length plays until
// stopped too; setClipLength makes it end on its own after that much time.
// The record keeps the most recent calls only, so a long headless session
// (autoplay, soaks) does not grow with every sound it plays.
class HeadlessAudio final : public AudioBackend {
public:
    static constexpr std::size_t kKeptCalls = 4096;

    enum class CallKind { Play, PlayOneShot, Stop, SetVolume, Master };
    struct Call {
        CallKind kind;
        SourceId source;
        std::string clip;
        float volume;
        bool loop;
    };

    [[nodiscard]] SourceId createSource() override;
    void destroySource(SourceId source) override;
    void play(SourceId source, const AudioClip& clip, float volume, bool loop) override;
    void playOneShot(SourceId source, const AudioClip& clip, float volume) override;
    void stop(SourceId source) override;
    void setVolume(SourceId source, float volume) override;
    [[nodiscard]] bool isPlaying(SourceId source) const override;
    void setMasterVolume(float volume) override;

    // Advances the playing clips by `seconds`.
    void advance(double seconds);
    void setClipLength(const std::string& clip, double seconds) { lengths_[clip] = seconds; }

    // The most recent calls, oldest first (at most kKeptCalls).
    [[nodiscard]] const std::deque<Call>& calls() const { return calls_; }
    // Calls ever made, also those no longer kept.
    [[nodiscard]] std::size_t callCount() const { return callCount_; }
    void clearCalls() { calls_.clear(); }
    [[nodiscard]] float masterVolume() const { return master_; }
    // What a source plays now (its clip, not the one-shots), or "".
    [[nodiscard]] std::string currentClip(SourceId source) const;
    [[nodiscard]] std::size_t sourceCount() const { return sources_.size(); }

private:
    struct Voice {
        std::string clip;
        double remaining;
        bool loop;
    };
    struct Source {
        Voice main{"", 0.0, false};
        bool mainPlaying = false;
        std::vector<Voice> oneShots;
    };
    double lengthOf(const std::string& clip) const;
    void record(Call call);

    std::map<SourceId, Source> sources_;
    std::map<std::string, double> lengths_;
    std::deque<Call> calls_;
    std::size_t callCount_ = 0;
    SourceId next_ = 1;
    float master_ = 1.0f;
};

} // namespace engine
