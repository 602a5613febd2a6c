#pragma once

#include "engine/AudioBackend.hpp"

#include <map>
#include <string>
#include <vector>

namespace engine {

// Records what the game asks of the audio, for tests. A looping clip plays
// until stopped; a clip or one-shot without a known length plays until
// stopped too; setClipLength makes it end on its own after that much time.
class HeadlessAudio final : public AudioBackend {
public:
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

    [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }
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

    std::map<SourceId, Source> sources_;
    std::map<std::string, double> lengths_;
    std::vector<Call> calls_;
    SourceId next_ = 1;
    float master_ = 1.0f;
};

} // namespace engine
