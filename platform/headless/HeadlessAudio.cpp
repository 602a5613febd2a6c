/*
 * Plays no sound but tracks what would be heard, per source. Play, stop and volume requests go
 * through record() into a bounded log, and advance() counts down the time left of each voice.
 * HeadlessPlatform calls advance() once per frame time, so clips end in game time.
 */
#include "platform/headless/HeadlessAudio.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace engine {

AudioBackend::SourceId HeadlessAudio::createSource() {
    const SourceId id = next_++;
    sources_[id] = Source{};
    return id;
}

void HeadlessAudio::record(Call call) {
    // Counts before the oldest call is dropped: after 4097 calls callCount() is 4097 while calls()
    // holds 4096.
    ++callCount_;
    calls_.push_back(std::move(call));
    if (calls_.size() > kKeptCalls) {
        calls_.pop_front();
    }
}

void HeadlessAudio::destroySource(SourceId source) {
    sources_.erase(source);
}

double HeadlessAudio::lengthOf(const std::string& clip) const {
    auto it = lengths_.find(clip);
    return it == lengths_.end() ? std::numeric_limits<double>::infinity() : it->second;
}

void HeadlessAudio::play(SourceId source, const AudioClip& clip, float volume, bool loop) {
    record({CallKind::Play, source, clip.path(), volume, loop});
    auto& s = sources_[source];
    // The length is looked up now, so a later setClipLength does not change a clip already
    // playing. A new main clip replaces the old one and leaves the one-shots running.
    s.main = {clip.path(), lengthOf(clip.path()), loop};
    s.mainPlaying = true;
}

void HeadlessAudio::playOneShot(SourceId source, const AudioClip& clip, float volume) {
    record({CallKind::PlayOneShot, source, clip.path(), volume, false});
    sources_[source].oneShots.push_back({clip.path(), lengthOf(clip.path()), false});
}

void HeadlessAudio::stop(SourceId source) {
    record({CallKind::Stop, source, "", 0.0f, false});
    auto& s = sources_[source];
    s.mainPlaying = false;
    s.oneShots.clear();
}

void HeadlessAudio::setVolume(SourceId source, float volume) {
    record({CallKind::SetVolume, source, "", volume, false});
}

bool HeadlessAudio::isPlaying(SourceId source) const {
    auto it = sources_.find(source);
    return it != sources_.end() && (it->second.mainPlaying || !it->second.oneShots.empty());
}

void HeadlessAudio::setMasterVolume(float volume) {
    master_ = volume;
    // Source 0 stands for no source, as createSource() starts at 1.
    record({CallKind::Master, 0, "", volume, false});
}

// A clip of 0.5 s advanced twice by 0.25 reaches exactly 0 and ends. An unknown length is
// infinity, which stays infinity after any finite step, so such a clip ends only by stop() or its
// source's removal.
void HeadlessAudio::advance(double seconds) {
    for (auto& [id, s] : sources_) {
        if (s.mainPlaying && !s.main.loop) {
            s.main.remaining -= seconds;
            s.mainPlaying = s.main.remaining > 0.0;
        }
        for (auto& v : s.oneShots) {
            v.remaining -= seconds;
        }
        std::erase_if(s.oneShots, [](const Voice& v) { return v.remaining <= 0.0; });
    }
}

std::string HeadlessAudio::currentClip(SourceId source) const {
    auto it = sources_.find(source);
    return it != sources_.end() && it->second.mainPlaying ? it->second.main.clip : std::string();
}

} // namespace engine
