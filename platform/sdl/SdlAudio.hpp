#pragma once

#include "engine/AudioBackend.hpp"

#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct Mix_Chunk;

namespace engine {

// Audio sources on SDL2_mixer channels. A source's clip plays on a channel of
// its own; its one-shots take free channels; every channel a source uses is
// tagged with the source's group, so stop() halts the clip and its one-shots
// at once. Clips are loaded from the assets folder on first use and kept; on
// the desktop every clip of <assets>/sounds is decoded on a thread from the
// start, so the first play of the (compressed) music finds it ready instead
// of decoding it in a frame. A clip named "X.wav" is read from "X.ogg" when
// only that exists: the music ships compressed. Without an audio device
// everything is accepted and nothing sounds.
class SdlAudio final : public AudioBackend {
public:
    static constexpr int kInitialChannels = 32;
    static constexpr int kMaxChannels = 256;

    // `open` false: stay silent without trying a device (tools, render checks).
    // `later`: the device opens (and the clips start decoding) at release(),
    // which a window's first frame need not wait for; plays until then are
    // held.
    explicit SdlAudio(std::string assetsPath, bool open = true, bool later = false);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    [[nodiscard]] bool hasDevice() const { return open_; }

    // Until release(), a play of a clip not loaded yet is held instead of
    // decoding the clip then: the browser, which has no threads, would decode
    // the music inside the first frame. Held plays count as playing; a stop
    // drops them; release() starts the ones still wanted, in order, but a
    // held play whose clip is still being decoded on its thread (and those
    // after it) waits for update() to find it decoded, rather than a frame
    // waiting for the decoder. (Later plays of a clip being decoded wait for it.)
    void hold() { holding_ = true; }
    void release();
    // Once a frame: held plays whose clips are decoded now start.
    void update();

    [[nodiscard]] SourceId createSource() override;
    void destroySource(SourceId source) override;
    void play(SourceId source, const AudioClip& clip, float volume, bool loop) override;
    void playOneShot(SourceId source, const AudioClip& clip, float volume) override;
    void stop(SourceId source) override;
    void setVolume(SourceId source, float volume) override;
    [[nodiscard]] bool isPlaying(SourceId source) const override;
    void setMasterVolume(float volume) override;

private:
    struct Source {
        float volume = 1.0f;
        int channel = -1; // of the clip
    };
    struct Channel {
        SourceId owner = 0;
        float scale = 1.0f; // volume relative to the source's
    };

    struct Held {
        SourceId source;
        AudioClip clip;
        float volume;
        bool loop;
        bool oneShot;
    };

    Mix_Chunk* load(const AudioClip& clip);
    // Whether a play of `clip` waits for release() (see hold()).
    // (Behind plays already held, a play waits its turn.)
    [[nodiscard]] bool held(const AudioClip& clip) const {
        return (holding_ && !clips_.contains(clip.path())) || !held_.empty();
    }
    // Whether `clip`'s decoding thread has not finished.
    [[nodiscard]] bool stillDecoding(const AudioClip& clip) const;
    void openDevice();
    void dropHeld(SourceId source);
    // The file a clip's path names, or its compressed twin; nothing when neither exists.
    [[nodiscard]] std::optional<std::string> fileOf(const std::string& path) const;
    void startDecoding();
    int freeChannel();
    void start(int channel, SourceId source, Mix_Chunk* chunk, float volume, float scale, bool loop);

    std::string assetsPath_;
    bool open_ = false;
    bool pending_ = false; // a device to open at release()
    float masterVolume_ = 1.0f;
    bool subsystem_ = false;
    std::map<SourceId, Source> sources_;
    std::vector<Channel> channels_;
    std::map<std::string, Mix_Chunk*, std::less<>> clips_; // nullptr: failed, not tried again
    // A clip decoded on a thread, or why it was not.
    struct Decoded {
        Mix_Chunk* chunk = nullptr;
        std::string error;
    };
    // Being decoded on a thread, by file.
    std::map<std::string, std::future<Decoded>> decoding_;
    SourceId next_ = 1;
    bool holding_ = false;
    std::vector<Held> held_;
    bool warnedFull_ = false;
};

} // namespace engine
