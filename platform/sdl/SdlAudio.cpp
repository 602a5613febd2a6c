/*
 * Plays sound clips for numbered sources through SDL_mixer and stays silent when no device opens.
 * Opening the device starts decoding the files of the sounds folder on other threads; load()
 * collects the results and caches them by clip path. A play that cannot start yet is kept in
 * held_, and update() starts it later, in order, through the same play() and playOneShot().
 * channels_ remembers which source last used each mixer channel, which is how stopping, volume and
 * playing queries find a source's sounds. With a deferred opening, release() has to be called
 * before anything sounds.
 */
#include "platform/sdl/SdlAudio.hpp"

#include "engine/Log.hpp"
#include "platform/sdl/AssetPath.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace engine {

namespace {

// Maps 0 to 1 onto the mixer's range with rounding, and clamps what lies outside: 0.5 becomes 64
// of 128, 1.7 becomes 128.
int mixVolume(float v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

// Group tags are ints; ids wrap inside the positive range.
int tagOf(AudioBackend::SourceId id) {
    // The result stays below INT_MAX and, for ids from createSource, is the id itself. It must not
    // be -1, which SDL_mixer reads as no particular group.
    return static_cast<int>(id % static_cast<AudioBackend::SourceId>(INT_MAX));
}

} // namespace

SdlAudio::SdlAudio(std::string assetsPath, bool open, bool later) : assetsPath_(std::move(assetsPath)) {
    if (!open) {
        return;
    }
    // The device is left for release() to open; until then plays are accepted and nothing is
    // started by update().
    if (later) {
        pending_ = true;
        holding_ = true;
        return;
    }
    openDevice();
}

// Each failure returns with open_ still false, which the other methods check before they touch the
// mixer. subsystem_ is kept apart from it, so the destructor shuts SDL audio down even if no
// device opened.
void SdlAudio::openDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        logWarning(fmt::format("Audio: no audio system ({}); the game runs silently", SDL_GetError()));
        return;
    }
    subsystem_ = true;
    Mix_Init(MIX_INIT_OGG);
    // The device may change the rate and channel count but not the sample format, which stays
    // 16-bit.
    if (Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, 1024, nullptr,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) != 0) {
        logWarning(fmt::format("Audio: no sound device opens ({}); the game runs silently", Mix_GetError()));
        Mix_Quit();
        return;
    }
    open_ = true;
    // SDL_mixer keeps the master volume for the process: an earlier device's
    // mute would silence this one. (One set before the device opened holds.)
    Mix_MasterVolume(mixVolume(masterVolume_));
    // Sized by the number of channels the mixer reports, so an index into channels_ is also a
    // mixer channel.
    channels_.resize(static_cast<std::size_t>(Mix_AllocateChannels(kInitialChannels)));
    // Comes after the device is open because Mix_LoadWAV converts each clip to the device's
    // format.
    startDecoding();
}

// Starts one task per .ogg or .wav file, keyed by its path. load() finds a task by the path from
// fileOf(); where none matches, as on Emscripten, it decodes the file itself at first use.
void SdlAudio::startDecoding() {
#ifndef __EMSCRIPTEN__
    // SDL picks its sample converters at the first conversion, unguarded: two
    // decoders racing there can find none ("No conversion from source format
    // to float"). One conversion set up here picks them before any thread.
    SDL_AudioCVT warmUp;
    (void)SDL_BuildAudioCVT(&warmUp, AUDIO_S16SYS, 1, 22050, AUDIO_S16SYS, 2, 44100);
    std::error_code ec;
    // Passing ec makes a missing sounds folder an empty range instead of an exception.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(assetsPath_) / "sounds", ec)) {
        std::error_code fileError;
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file(fileError) && (ext == ".ogg" || ext == ".wav")) {
            const std::string file = entry.path().string();
            // Mix_LoadWAV only reads the device's format, which stays as opened.
            decoding_.emplace(file, std::async(std::launch::async, [file] {
                                  Decoded d{Mix_LoadWAV(file.c_str()), {}};
                                  if (d.chunk == nullptr) {
                                      d.error = Mix_GetError(); // this thread's own
                                  }
                                  // SDL keeps a thread's error text until told; a thread
                                  // SDL did not start must free it itself.
                                  SDL_TLSCleanup();
                                  return d;
                              }));
        }
    }
#endif
}

// Looks for the file as named, then for an .ogg in place of a .wav: "sounds/jump.wav" also finds
// "sounds/jump.ogg". The reverse is not tried.
std::optional<std::string> SdlAudio::fileOf(const std::string& path) const {
    auto file = AssetPath::resolve(assetsPath_, path);
    if (!file) {
        return std::nullopt;
    }
    std::error_code ec;
    if (std::filesystem::is_regular_file(*file, ec)) {
        return file;
    }
    std::filesystem::path compressed(*file);
    if (compressed.extension() == ".wav") {
        compressed.replace_extension(".ogg");
        if (std::filesystem::is_regular_file(compressed, ec)) {
            return compressed.string();
        }
    }
    return std::nullopt;
}

// The order matters: channels stop before the chunks they read are freed, and chunks are freed
// before the mixer closes.
SdlAudio::~SdlAudio() {
    if (open_) {
        Mix_HaltChannel(-1);
        // get() waits for each task, so no thread is still decoding when the audio closes.
        for (auto& [file, pending] : decoding_) {
            if (Mix_Chunk* chunk = pending.get().chunk) {
                Mix_FreeChunk(chunk);
            }
        }
        for (auto& [path, chunk] : clips_) {
            if (chunk != nullptr) {
                Mix_FreeChunk(chunk);
            }
        }
        Mix_CloseAudio();
        Mix_Quit();
    }
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

// Failures are cached too, as null, so a bad clip is logged once and not tried again. The chunks
// belong to clips_ until the destructor frees them.
Mix_Chunk* SdlAudio::load(const AudioClip& clip) {
    if (auto it = clips_.find(clip.path()); it != clips_.end()) {
        return it->second;
    }
    Mix_Chunk* chunk = nullptr;
    if (!AssetPath::isSafe(clip.path())) {
        logError(fmt::format("Audio clip '{}' refused: not a path inside the assets folder", clip.path()));
    } else if (const auto file = fileOf(clip.path()); !file) {
        logError(fmt::format("Audio clip '{}' not found in {}", clip.path(), assetsPath_));
    } else if (auto pending = decoding_.find(*file); pending != decoding_.end()) {
        // Blocks if the task is unfinished. A future gives its value once, so the entry is erased
        // and the chunk moves on to clips_.
        Decoded decoded = pending->second.get(); // decoded by now, as a rule
        decoding_.erase(pending);
        chunk = decoded.chunk;
        if (chunk == nullptr) {
            logError(fmt::format("Audio clip '{}' not loaded: {}", clip.path(), decoded.error));
        }
    } else if ((chunk = Mix_LoadWAV(file->c_str())) == nullptr) {
        logError(fmt::format("Audio clip '{}' not loaded: {}", clip.path(), Mix_GetError()));
    }
    clips_.emplace(clip.path(), chunk);
    return chunk;
}

// Reuses the first silent channel, or else doubles their number up to kMaxChannels: from 8 it
// would go to 16 and return channel 8, the first new one. Returns -1 when none can be had, and
// logs that only the first time.
int SdlAudio::freeChannel() {
    for (std::size_t ch = 0; ch < channels_.size(); ++ch) {
        if (Mix_Playing(static_cast<int>(ch)) == 0) {
            return static_cast<int>(ch);
        }
    }
    if (channels_.size() < kMaxChannels) {
        const int first = static_cast<int>(channels_.size());
        const int count = std::min<int>(kMaxChannels, first * 2);
        channels_.resize(static_cast<std::size_t>(Mix_AllocateChannels(count)));
        if (static_cast<int>(channels_.size()) > first) {
            return first;
        }
    }
    if (!warnedFull_) {
        log(fmt::format("Audio: all {} channels busy; a sound is dropped", channels_.size()));
        warnedFull_ = true;
    }
    return -1;
}

// Volume and group are set before the clip starts, so it does not begin with those of the
// channel's last user. volume is used as given; scale is only stored, for setVolume.
void SdlAudio::start(int ch, SourceId source, Mix_Chunk* chunk, float volume, float scale, bool loop) {
    channels_[static_cast<std::size_t>(ch)] = {source, scale};
    Mix_GroupChannel(ch, tagOf(source));
    Mix_Volume(ch, mixVolume(volume));
    Mix_PlayChannel(ch, chunk, loop ? -1 : 0);
}

// Ids run from 1 to INT_MAX - 1 and then start again at 1.
AudioBackend::SourceId SdlAudio::createSource() {
    const SourceId id = next_++;
    if (next_ == 0 || next_ >= static_cast<SourceId>(INT_MAX)) {
        next_ = 1;
    }
    sources_[id] = Source{};
    return id;
}

// Drops one-shots as well, unlike play(), which replaces only the source's held clip.
void SdlAudio::dropHeld(SourceId source) {
    std::erase_if(held_, [source](const Held& h) { return h.source == source; });
}

// holding_ is cleared first because update() does nothing while it is set. If the device fails to
// open, the held plays are still taken off the list and end silently in play() or playOneShot().
void SdlAudio::release() {
    holding_ = false;
    if (pending_) {
        pending_ = false;
        openDevice();
    }
    update();
}

// Polls without waiting. A clip whose file is missing or has no task counts as not decoding, so
// its play goes ahead and load() deals with it.
bool SdlAudio::stillDecoding(const AudioClip& clip) const {
    if (decoding_.empty() || clips_.contains(clip.path())) {
        return false;
    }
    const auto file = fileOf(clip.path());
    const auto it = file ? decoding_.find(*file) : decoding_.end();
    return it != decoding_.end() && it->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

// Starts the held plays up to the first whose clip is not ready: with A ready, B decoding and C
// ready, only A starts. Has to be called repeatedly for the rest to follow.
void SdlAudio::update() {
    if (held_.empty() || holding_) {
        return;
    }
    // In order; a play waits while its clip is still being decoded, and so
    // do the plays after it.
    std::size_t ready = 0;
    while (ready < held_.size() && !stillDecoding(held_[ready].clip)) {
        ++ready;
    }
    if (ready == 0) {
        return;
    }
    // Copied out and erased before playing, since play() and playOneShot() change held_ themselves
    // and would invalidate a loop over it.
    std::vector<Held> waiting(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(ready));
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(ready));
    for (const Held& h : waiting) {
        if (h.oneShot) {
            playOneShot(h.source, h.clip, h.volume);
        } else {
            play(h.source, h.clip, h.volume, h.loop);
        }
    }
}

// stop() must come before the erase, as it halts only sources it still finds. Clearing the owners
// keeps a later source with the same id from being taken for the user of these channels.
void SdlAudio::destroySource(SourceId source) {
    stop(source);
    for (auto& c : channels_) {
        if (c.owner == source) {
            c = Channel{};
        }
    }
    sources_.erase(source);
}

void SdlAudio::play(SourceId source, const AudioClip& clip, float volume, bool loop) {
    Source& s = sources_[source];
    s.volume = volume;
    if (!open_ && !pending_) {
        return;
    }
    if (held(clip)) {
        // The new clip replaces what the source played, held or sounding.
        std::erase_if(held_, [source](const Held& h) { return h.source == source && !h.oneShot; });
        // A channel number alone proves nothing: once the clip ended, another source may have
        // taken the channel. Halting it is right only while this source is still the owner.
        if (s.channel >= 0 && static_cast<std::size_t>(s.channel) < channels_.size() &&
            channels_[static_cast<std::size_t>(s.channel)].owner == source) {
            Mix_HaltChannel(s.channel);
        }
        held_.push_back({source, clip, volume, loop, false});
        return;
    }
    Mix_Chunk* chunk = load(clip);
    if (chunk == nullptr) {
        return;
    }
    int ch = s.channel;
    if (ch >= 0 && static_cast<std::size_t>(ch) < channels_.size() &&
        channels_[static_cast<std::size_t>(ch)].owner == source) {
        Mix_HaltChannel(ch); // the new clip replaces the old one on its channel
    } else {
        ch = freeChannel();
    }
    // May be -1 when every channel is busy; the source then has no channel and the clip is
    // dropped.
    s.channel = ch;
    if (ch >= 0) {
        start(ch, source, chunk, volume, 1.0f, loop);
    }
}

// Takes a channel of its own, so it sounds over the source's clip and earlier one-shots rather
// than replacing them.
void SdlAudio::playOneShot(SourceId source, const AudioClip& clip, float volume) {
    Source& s = sources_[source];
    if (!open_ && !pending_) {
        return;
    }
    if (held(clip)) {
        held_.push_back({source, clip, volume, false, true});
        return;
    }
    Mix_Chunk* chunk = load(clip);
    if (chunk == nullptr) {
        return;
    }
    const int ch = freeChannel();
    if (ch < 0) {
        return;
    }
    if (ch == s.channel) {
        s.channel = -1; // the clip's channel went free and is a one-shot's now
    }
    // The scale keeps the one-shot in proportion to its source: played at 0.25 on a source at 0.5
    // it is 0.5, and a later setVolume(1.0) puts its channel at 0.5. A silent source would mean
    // dividing by zero, so it gets 1.
    start(ch, source, chunk, volume, s.volume > 0.0f ? volume / s.volume : 1.0f, false);
}

// Held plays go first, or they would start after the stop. The group tag reaches the clip and the
// one-shots alike.
void SdlAudio::stop(SourceId source) {
    dropHeld(source);
    if (open_ && sources_.contains(source)) {
        Mix_HaltGroup(tagOf(source));
    }
}

// An unknown source is ignored here, whereas play() would create it. Held one-shots keep the
// volume they were given.
void SdlAudio::setVolume(SourceId source, float volume) {
    auto it = sources_.find(source);
    if (it == sources_.end()) {
        return;
    }
    it->second.volume = volume;
    for (Held& h : held_) {
        if (h.source == source && !h.oneShot) {
            h.volume = volume;
        }
    }
    if (!open_) {
        return;
    }
    for (std::size_t ch = 0; ch < channels_.size(); ++ch) {
        if (channels_[ch].owner == source) {
            Mix_Volume(static_cast<int>(ch), mixVolume(volume * channels_[ch].scale));
        }
    }
}

// A held play counts as playing, so a caller sees no gap between asking for a sound and hearing
// it. The owner outlives the sound on a channel, hence the check with the mixer as well.
bool SdlAudio::isPlaying(SourceId source) const {
    if (!open_ && !pending_) {
        return false;
    }
    if (std::any_of(held_.begin(), held_.end(), [source](const Held& h) { return h.source == source; })) {
        return true;
    }
    for (std::size_t ch = 0; ch < channels_.size(); ++ch) {
        if (channels_[ch].owner == source && Mix_Playing(static_cast<int>(ch)) != 0) {
            return true;
        }
    }
    return false;
}

// Remembered even without a device, so that openDevice() can apply it.
void SdlAudio::setMasterVolume(float volume) {
    masterVolume_ = volume;
    if (open_) {
        Mix_MasterVolume(mixVolume(volume));
    }
}

} // namespace engine
