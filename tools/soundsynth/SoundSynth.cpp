// Writes the game's music and longer effects as Ogg Vorbis (a tenth of the
// size of WAV; the browser build downloads them) and its short blip as a
// 16-bit mono WAV file.
// Everything is made from oscillators, envelopes and seeded noise, and the
// encoder draws no random numbers, so the files are reproducible from this
// source alone.
//
//   glintway_soundsynth OUTPUT_FOLDER

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <vorbis/vorbisenc.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

// One mono buffer that the generators add into. Values may go beyond -1 to 1 while sounds are
// being mixed; finish() brings them back into range before a writer sees them.
struct Clip {
    int rate;
    std::vector<float> samples;

    // The length is rounded to whole samples, so 0.14 s at 44100 Hz gives 6174. The buffer starts
    // at zero because every generator uses +=.
    Clip(int sampleRate, double seconds)
        : rate(sampleRate), samples(static_cast<std::size_t>(std::llround(seconds * sampleRate)), 0.0f) {}
    [[nodiscard]] double seconds() const { return static_cast<double>(samples.size()) / rate; }
};

double noteHz(int midi) {
    // MIDI note 69 is 440 Hz and each 12 steps double the pitch: 84 gives 440 * 2^(15/12), about
    // 1046.5 Hz.
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Deterministic white noise.
struct Noise {
    // Must not be zero: the shifts and XORs below would then return zero for ever. Every new Noise
    // starts from this same value and so repeats the same sequence.
    std::uint32_t state = 0x9e3779b9u;
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Dividing by 2^31 maps the 32-bit state to 0 to 2, and the subtraction centres it on
        // zero.
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }
};

enum class Wave { Sine, Triangle, Square, Saw };

double oscillator(Wave w, double phase) {
    // Phase counts cycles, not radians. Taking off the floor keeps only the fraction, so a phase
    // that grows through a long note still gives 0 <= p < 1.
    const double p = phase - std::floor(phase);
    switch (w) {
    case Wave::Sine:
        return std::sin(2.0 * kPi * p);
    case Wave::Triangle:
        // Starts at its peak: p = 0 gives 1, p = 0.25 gives 0 and p = 0.5 gives -1. The envelope's
        // rise from zero hides that starting step.
        return 4.0 * std::abs(p - 0.5) - 1.0;
    case Wave::Square:
        return p < 0.5 ? 0.6 : -0.6;
    case Wave::Saw:
        return 2.0 * p - 1.0;
    }
    return 0.0;
}

// Attack, decay to sustain, release at the end; zero at both ends so a note
// never clicks.
double envelope(double t, double length, double attack, double decay, double sustain, double release) {
    // Also covers a length of zero. Below, each division is reached only if its divisor is above
    // zero, so an attack, decay or release of 0 simply skips that stage.
    if (t < 0.0 || t >= length) {
        return 0.0;
    }
    double level = 0.0;
    if (t < attack) {
        level = t / attack;
    } else if (t < attack + decay) {
        // With attack 0.01, decay 0.08 and sustain 0.6, t = 0.05 is halfway down: 1 - 0.4 * 0.04 /
        // 0.08 = 0.8.
        level = 1.0 - (1.0 - sustain) * (t - attack) / decay;
    } else {
        level = sustain;
    }
    const double untilEnd = length - t;
    // The release scales whatever level the earlier stages gave, so it may overlap them. When it
    // is longer than the note, it lowers the whole note, and the peak stays below 1.
    if (untilEnd < release) {
        level *= untilEnd / release;
    }
    return level;
}

// Built mostly from positional lists, so the field order matters: swapping two of the doubles
// would still compile but change the sounds.
struct Note {
    double start; // seconds
    double length;
    double hz;
    double volume;
    Wave wave = Wave::Triangle;
    double attack = 0.01, decay = 0.08, sustain = 0.6, release = 0.05;
    // A fraction of the pitch: 0.006 swings it 0.6 per cent up and down.
    double vibrato = 0.0;
    double glideTo = 0.0; // Hz at the end, 0 for none
};

// Adds a note; in a loop, the part past the end wraps round to the start.
void addNote(Clip& clip, const Note& n, bool wrap) {
    // Start and length are in seconds and become sample indices here. The count is rounded up, and
    // the envelope returns zero for anything at or past the note's length.
    const auto first = static_cast<long>(std::floor(n.start * clip.rate));
    const auto count = static_cast<long>(std::ceil(n.length * clip.rate));
    double phase = 0.0;
    const auto total = static_cast<long>(clip.samples.size());
    for (long i = 0; i < count; ++i) {
        long at = first + i;
        if (wrap) {
            // The remainder sends index total back to 0, and also copes with a note longer than
            // the clip. It needs a clip with at least one sample.
            at %= total;
        } else if (at >= total) {
            break;
        }
        const double t = static_cast<double>(i) / clip.rate;
        double hz = n.hz;
        if (n.glideTo > 0.0) {
            // Moves by equal ratios rather than equal steps in Hz, which the ear hears as an even
            // slide. Halfway from 140 to 45 Hz it is at about 79 Hz, not 92.5.
            hz = n.hz * std::pow(n.glideTo / n.hz, t / n.length);
        }
        if (n.vibrato > 0.0) {
            hz *= 1.0 + n.vibrato * std::sin(2.0 * kPi * 5.5 * t);
        }
        // Summed sample by sample because the pitch can change during the note. Computing hz * t
        // instead would let each change of pitch act on all the time already passed and bend the
        // note wrongly.
        phase += hz / clip.rate;
        const double env = envelope(t, n.length, n.attack, n.decay, n.sustain, n.release);
        clip.samples[static_cast<std::size_t>(at)] +=
            static_cast<float>(oscillator(n.wave, phase) * env * n.volume);
    }
}

// A bell: a few inharmonic partials with their own decays.
void addBell(Clip& clip, double start, double hz, double volume, double length, bool wrap) {
    const std::array<std::pair<double, double>, 4> partials{
        {{1.0, 1.0}, {2.76, 0.45}, {5.4, 0.25}, {8.93, 0.12}}};
    for (const auto& [ratio, gain] : partials) {
        // Higher partials die sooner: for a 0.45 s bell the 5.4 partial lasts 0.125 s. Its release
        // stays at half the bell's length, 0.225 s, so that partial is also softened from its
        // start.
        Note n{start, length / ratio * 1.5, hz * ratio, volume * gain, Wave::Sine,
               0.002, length * 0.3,         0.25,       length * 0.5};
        // The 1.5 factor would make the first partial longer than the bell, so it is cut back to
        // the length asked for.
        n.length = std::min(length, n.length);
        addNote(clip, n, wrap);
    }
}

void addKick(Clip& clip, double start, double volume, bool wrap) {
    Note n{start, 0.22, 140.0, volume, Wave::Sine, 0.002, 0.05, 0.5, 0.15};
    // The fast drop from 140 to 45 Hz is what makes a plain sine sound like a drum.
    n.glideTo = 45.0;
    addNote(clip, n, wrap);
}

void addHat(Clip& clip, Noise& noise, double start, double volume, double length, bool wrap) {
    const auto first = static_cast<long>(start * clip.rate);
    const auto count = static_cast<long>(length * clip.rate);
    const auto total = static_cast<long>(clip.samples.size());
    // The noise generator comes by reference and runs on from hat to hat, so each gets different
    // noise. Adding, removing or reordering hats changes all those after it.
    float previous = 0.0f;
    for (long i = 0; i < count; ++i) {
        long at = first + i;
        if (wrap) {
            at %= total;
        } else if (at >= total) {
            break;
        }
        const float white = noise.next();
        // The difference between neighbouring samples cancels slow movement and keeps quick
        // changes, leaving the hiss. It can reach 2 in size, which finish() later scales down.
        const float high = white - previous; // crude high-pass
        previous = white;
        const double env =
            envelope(static_cast<double>(i) / clip.rate, length, 0.001, length * 0.3, 0.2, length * 0.6);
        clip.samples[static_cast<std::size_t>(at)] += static_cast<float>(high * env * volume);
    }
}

// Peak-normalises to `peak`, with a gentle soft clip.
void finish(Clip& clip, float peak) {
    float maxAbs = 0.0f;
    for (float s : clip.samples) {
        maxAbs = std::max(maxAbs, std::abs(s));
    }
    // A silent clip stays as it is; scaling it would divide by zero.
    if (maxAbs <= 0.0f) {
        return;
    }
    for (float& s : clip.samples) {
        // The loudest sample becomes exactly peak, as both tanh terms are then equal. Quieter ones
        // are lifted: half the maximum comes out at about 0.64 of peak. Call this once, after all
        // the notes are mixed.
        s = std::tanh(s / maxAbs * 1.2f) / std::tanh(1.2f) * peak;
    }
}

void writeWav(const std::filesystem::path& path, const Clip& clip) {
    std::ofstream out(path, std::ios::binary);
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    // WAV numbers are little-endian. Writing them byte by byte gives the same file whatever the
    // byte order of the machine.
    auto u32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    };
    auto u16 = [&out](std::uint16_t v) {
        out.put(static_cast<char>(v & 0xFF));
        out.put(static_cast<char>(v >> 8));
    };
    const auto dataBytes = static_cast<std::uint32_t>(clip.samples.size() * 2);
    out.write("RIFF", 4);
    // Counts everything after this field: 4 for WAVE, 24 for the format chunk and 8 for the data
    // chunk's header. The 0.14 s blip has 12348 data bytes, so 12384 is written.
    u32(36 + dataBytes);
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(static_cast<std::uint32_t>(clip.rate));
    // Bytes per second, at two bytes for each mono sample. The next two fields are the bytes per
    // sample frame and the bits per sample, so all three change together.
    u32(static_cast<std::uint32_t>(clip.rate * 2));
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (float s : clip.samples) {
        // Clamping comes first because a value beyond 1 would not fit in 16 bits. Scaling by 32767
        // keeps both ends symmetrical.
        const auto v = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
        u16(static_cast<std::uint16_t>(v));
    }
}

// Ogg Vorbis, mono, variable bit rate at `quality` (-0.1 .. 1). The stream's
// serial number is fixed, so the same clip gives the same bytes.
void writeOgg(const std::filesystem::path& path, const Clip& clip, float quality, int serial) {
    std::ofstream out(path, std::ios::binary);
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 1, clip.rate, quality) != 0) {
        // Only the info has been set up by now, so it is all there is to release before throwing.
        vorbis_info_clear(&info);
        throw std::runtime_error("the Vorbis encoder refuses " + path.string());
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "glintway_soundsynth");
    vorbis_dsp_state dsp;
    // Each encoder object is built on the one before: info, then state, then block. The clean-up
    // at the end runs in the reverse order.
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    auto writePage = [&out](const ogg_page& page) {
        out.write(reinterpret_cast<const char*>(page.header), page.header_len);
        out.write(reinterpret_cast<const char*>(page.body), page.body_len);
    };
    ogg_packet header;
    ogg_packet headerComment;
    ogg_packet headerCode;
    // A Vorbis stream has to open with these three packets in this order, as a decoder can't read
    // any audio without them.
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flush rather than pageout, so the headers are written out even though they do not fill a
    // page and the audio starts on a new one, as the format requires.
    while (ogg_stream_flush(&stream, &page) != 0) {
        writePage(page);
    }
    auto drain = [&] {
        ogg_packet packet;
        // Takes out every block the encoder has ready and stops when it needs more input. Pages
        // are written here only once libogg considers them full, so some packets can stay queued
        // until a later call.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    writePage(page);
                }
            }
        }
    };
    constexpr std::size_t kBlock = 1024;
    for (std::size_t at = 0; at < clip.samples.size(); at += kBlock) {
        // The last block may be short: the 26460 samples of missBuzz make 25 full blocks and one
        // of 860.
        const std::size_t n = std::min(kBlock, clip.samples.size() - at);
        // The buffer belongs to the encoder. It is filled at once, and vorbis_analysis_wrote then
        // says how many of its samples count.
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
        for (std::size_t i = 0; i < n; ++i) {
            buffer[0][i] = std::clamp(clip.samples[at + i], -1.0f, 1.0f);
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        drain();
    }
    // Zero samples mark the end, which lets the encoder release the audio it still holds. Without
    // this and the drain after it, the tail of the sound would be lost.
    vorbis_analysis_wrote(&dsp, 0); // the end of the stream
    drain();
    // Writes out a last page that is only partly filled.
    while (ogg_stream_flush(&stream, &page) != 0) {
        writePage(page);
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    // Comes after the clean-up so the library's memory is released even when this throws. Flushing
    // brings out write errors, such as a full disk, that buffering had hidden.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// --- The sounds ------------------------------------------------------------

Clip moveBlip() {
    Clip c(44100, 0.14);
    Note n{0.0, 0.13, noteHz(84), 0.8, Wave::Triangle, 0.003, 0.04, 0.4, 0.07};
    // Slides up seven semitones, from about 1047 to 1568 Hz. The note ends 0.01 s before the clip
    // does.
    n.glideTo = noteHz(91);
    addNote(c, n, false);
    Note sparkle{0.0, 0.1, noteHz(96), 0.25, Wave::Sine, 0.002, 0.03, 0.3, 0.06};
    addNote(c, sparkle, false);
    finish(c, 0.8f);
    return c;
}

Clip missBuzz() {
    Clip c(44100, 0.6);
    Note low{0.0, 0.58, noteHz(52), 0.7, Wave::Square, 0.005, 0.1, 0.7, 0.25};
    low.glideTo = noteHz(36);
    addNote(c, low, false);
    // Both ends of the glide are multiplied by 1.06, so this voice stays about a semitone above
    // the first all the way down. That clash gives the buzz its roughness.
    Note second{0.0, 0.58, noteHz(52) * 1.06, 0.4, Wave::Saw, 0.005, 0.1, 0.6, 0.25};
    second.glideTo = noteHz(36) * 1.06;
    addNote(c, second, false);
    finish(c, 0.75f);
    return c;
}

Clip gemChime() {
    Clip c(44100, 0.6);
    addBell(c, 0.0, noteHz(88), 0.6, 0.45, false);
    // Starts while the first bell still rings and ends at 0.58 s, just inside the 0.6 s clip.
    // Without wrapping, a later start would cut off its tail.
    addBell(c, 0.08, noteHz(95), 0.5, 0.5, false);
    finish(c, 0.7f);
    return c;
}

Clip gameOverJingle() {
    Clip c(44100, 2.0);
    const int melody[] = {72, 69, 65, 64};
    for (int i = 0; i < 4; ++i) {
        // Notes start 0.22 s apart but last 0.24 s, so each runs slightly into the next. The last
        // is held from 0.66 to 1.86 s, within the 2 s clip.
        Note n{0.22 * i, i == 3 ? 1.2 : 0.24, noteHz(melody[i]), 0.6, Wave::Triangle, 0.01, 0.1,
               0.6,      i == 3 ? 0.8 : 0.06};
        n.vibrato = i == 3 ? 0.006 : 0.0;
        addNote(c, n, false);
        // The same note an octave lower at half the volume, without the vibrato.
        addNote(c,
                Note{0.22 * i, i == 3 ? 1.2 : 0.24, noteHz(melody[i] - 12), 0.3, Wave::Sine, 0.01, 0.1, 0.6,
                     i == 3 ? 0.8 : 0.06},
                false);
    }
    finish(c, 0.7f);
    return c;
}

// A chord progression as MIDI roots with a minor/major flag.
struct Chord {
    int root;
    bool minor;
};

// Loops are whole bars long and every note that crosses the end wraps round
// to the start, so the loop point is seamless.
Clip musicLoop(double bpm, const std::vector<Chord>& chords, const std::vector<int>& melody, bool driving) {
    // At 96 beats a minute a beat is 0.625 s and a bar 2.5 s, so eight chords make a loop of 20 s.
    // The number of chords alone sets the length.
    const double beat = 60.0 / bpm;
    const double bar = beat * 4.0;
    Clip c(22050, bar * static_cast<double>(chords.size()));
    Noise noise;
    for (std::size_t b = 0; b < chords.size(); ++b) {
        const double t0 = bar * static_cast<double>(b);
        const Chord ch = chords[b];
        const int third = ch.minor ? 3 : 4;
        // Pad: the triad held across the bar.
        for (int interval : {0, third, 7}) {
            // Fills the bar exactly, so the fade at its end and the slow attack of the next chord
            // meet at the bar line without overlapping.
            addNote(c, Note{t0, bar, noteHz(ch.root + interval), 0.12, Wave::Sine, 0.25, 0.4, 0.8, 0.4},
                    true);
        }
        // Bass on the beats.
        for (int k = 0; k < 4; ++k) {
            // An octave below the root. In the driving version the third beat moves up a fifth.
            const int note = ch.root - 12 + ((k == 2 && driving) ? 7 : 0);
            addNote(
                c, Note{t0 + beat * k, beat * 0.9, noteHz(note), 0.35, Wave::Triangle, 0.005, 0.1, 0.5, 0.08},
                true);
        }
        // Arpeggio in eighths.
        const int arp[] = {0, 7, 12, third + 12, 12, 7, third, 7};
        for (int k = 0; k < 8; ++k) {
            // One octave above the chord. For A minor, root 57, the eight notes are 69, 76, 81,
            // 84, 81, 76, 72 and 76.
            addNote(c,
                    Note{t0 + beat * 0.5 * k, beat * 0.45, noteHz(ch.root + 12 + arp[k]),
                         driving ? 0.12 : 0.09, driving ? Wave::Square : Wave::Triangle, 0.004, 0.06, 0.3,
                         0.05},
                    true);
        }
        if (driving) {
            for (int k = 0; k < 4; ++k) {
                addKick(c, t0 + beat * k, 0.55, true);
            }
            for (int k = 0; k < 8; ++k) {
                // The extra quarter beat puts the hats between the eighths, at 0.25, 0.75, 1.25
                // and so on, so they never start together with a kick. Every second one is louder.
                addHat(c, noise, t0 + beat * 0.5 * k + beat * 0.25, k % 2 ? 0.12 : 0.08, 0.05, true);
            }
        } else {
            addHat(c, noise, t0 + beat * 1.0, 0.05, 0.09, true);
            addHat(c, noise, t0 + beat * 3.0, 0.05, 0.09, true);
        }
    }
    // Lead melody: one note per beat, 0 for a rest.
    for (std::size_t i = 0; i < melody.size(); ++i) {
        // A rest adds nothing but still takes its beat, because the start time comes from the
        // index.
        if (melody[i] == 0) {
            continue;
        }
        Note n{beat * static_cast<double>(i),
               beat * 0.95,
               noteHz(melody[i]),
               0.22,
               Wave::Triangle,
               0.02,
               0.1,
               0.7,
               0.1};
        n.vibrato = 0.004;
        addNote(c, n, true);
    }
    // Runs over the finished loop, with the wrapped tails already mixed in, so one scale applies
    // on both sides of the seam.
    finish(c, 0.6f);
    return c;
}

Clip menuMusic() {
    // Am F C G, twice; a slow, hopeful line.
    const std::vector<Chord> chords{{57, true}, {53, false}, {60, false}, {55, false},
                                    {57, true}, {53, false}, {60, false}, {55, false}};
    // 32 entries, one for each beat of the eight bars. The two lists must be kept in step: extra
    // notes would wrap round and sound over the opening.
    const std::vector<int> melody{76, 0, 72, 74, 72, 0, 69, 0, 67, 0,  72, 76, 74, 0, 0, 0,
                                  76, 0, 79, 77, 76, 0, 72, 0, 72, 74, 76, 74, 71, 0, 0, 0};
    return musicLoop(96.0, chords, melody, false);
}

Clip gameMusic() {
    // C G Am F, twice; quicker, with drums.
    const std::vector<Chord> chords{{60, false}, {55, false}, {57, true}, {53, false},
                                    {60, false}, {55, false}, {57, true}, {53, false}};
    const std::vector<int> melody{72, 74, 76, 79, 79, 76, 74, 72, 72, 76, 81, 79, 77, 76, 74, 0,
                                  76, 79, 84, 83, 79, 76, 74, 76, 72, 76, 79, 76, 77, 76, 74, 72};
    return musicLoop(128.0, chords, melody, true);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: glintway_soundsynth OUTPUT_FOLDER\n");
        return 2;
    }
    try {
        const std::filesystem::path out = argv[1];
        std::filesystem::create_directories(out);
        writeWav(out / "move.wav", moveBlip());
        // The last argument is the stream's serial number, different for each file. Renumbering
        // changes the bytes of a file even when its sound stays the same.
        writeOgg(out / "miss.ogg", missBuzz(), 0.4f, 4);
        writeOgg(out / "gem.ogg", gemChime(), 0.4f, 5);
        // The music and the longer effects compressed (the tap's blip is
        // smaller as WAV). The scene may name these clips ".wav"; the
        // platform finds the ".ogg" beside the name.
        writeOgg(out / "gameover.ogg", gameOverJingle(), 0.3f, 1);
        writeOgg(out / "menu_music.ogg", menuMusic(), 0.3f, 2);
        writeOgg(out / "game_music.ogg", gameMusic(), 0.3f, 3);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glintway_soundsynth: %s\n", e.what());
        return 1;
    }
    return 0;
}
