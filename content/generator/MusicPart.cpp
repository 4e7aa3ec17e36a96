// The demo's music: two short loops of our own, made note by note, for the
// menu ("sounds/music/menu.ogg") and the demo track ("sounds/music/demo.ogg"),
// and the edition's "music" entries that name them. Each loop is a whole
// number of bars, so its end meets its start without a seam. Also the
// edition's own sound ("sounds/finish.ogg", its "sound" entry), a short
// fanfare the finish-line ad plays.
#include "ContentParts.h"

#include "platform/audio/OggVorbis.h"
#include "platform/audio/PcmSound.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace ContentGenerator {

namespace {

constexpr int32_t kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// A note: its start and length in beats, its pitch as semitones above A3
// (220 Hz) and its loudness.
struct Note {
    double beat;
    double beats;
    int semitones;
    double loudness;
};

struct Tune {
    const char* file;
    double beatsPerMinute;
    int beats;
    std::vector<Note> notes;
};

double Frequency(int semitones) { return 220.0 * std::pow(2.0, semitones / 12.0); }

// A soft plucked voice: the fundamental with two quieter overtones, a short
// attack and an exponential fall, so that repeated notes stay apart.
double Voice(double time, double length, double frequency)
{
    const double attack = std::min(1.0, time / 0.01);
    const double release = std::min(1.0, std::max(0.0, (length - time) / 0.05));
    const double envelope = attack * release * std::exp(-3.0 * time);
    const double phase = 2.0 * kPi * frequency * time;
    return envelope * (std::sin(phase) + 0.35 * std::sin(2.0 * phase) + 0.15 * std::sin(3.0 * phase));
}

Ro3::PcmSound Render(const Tune& tune)
{
    const double secondsPerBeat = 60.0 / tune.beatsPerMinute;
    const int32_t frames = static_cast<int32_t>(std::lround(tune.beats * secondsPerBeat * kRate));
    std::vector<double> mix(static_cast<size_t>(frames), 0.0);
    for (const Note& note : tune.notes) {
        const int32_t first = static_cast<int32_t>(std::lround(note.beat * secondsPerBeat * kRate));
        const double length = note.beats * secondsPerBeat;
        const int32_t count = static_cast<int32_t>(length * kRate);
        const double frequency = Frequency(note.semitones);
        // A note that runs past the loop's end sounds on at its start.
        for (int32_t i = 0; i < count; ++i)
            mix[static_cast<size_t>((first + i) % frames)] +=
                note.loudness * Voice(static_cast<double>(i) / kRate, length, frequency);
    }
    double peak = 0.0;
    for (double value : mix)
        peak = std::max(peak, std::fabs(value));
    Ro3::PcmSound sound;
    sound.channels = 1;
    sound.rate = kRate;
    sound.samples.resize(mix.size());
    const double scale = peak > 0.0 ? 0.7 / peak : 0.0;
    for (size_t i = 0; i < mix.size(); ++i)
        sound.samples[i] = static_cast<int16_t>(std::lround(mix[i] * scale * 32767.0));
    return sound;
}

// An arpeggio over a bass, one chord a bar of four beats.
std::vector<Note> Arpeggios(const std::vector<std::vector<int>>& chords, int stepsPerBar, double melodyLoudness)
{
    std::vector<Note> notes;
    for (size_t bar = 0; bar < chords.size(); ++bar) {
        const std::vector<int>& chord = chords[bar];
        const double start = 4.0 * static_cast<double>(bar);
        notes.push_back({start, 4.0, chord[0] - 12, 0.8});
        const double step = 4.0 / stepsPerBar;
        for (int i = 0; i < stepsPerBar; ++i)
            notes.push_back({start + step * i, step, chord[static_cast<size_t>(i) % chord.size()] + 12,
                             melodyLoudness});
    }
    return notes;
}

std::vector<Tune> Tunes()
{
    // The menu: calm, A minor - F - C - G, at 84 beats a minute (four bars, about 11 s).
    const std::vector<std::vector<int>> menuChords = {{0, 3, 7, 12}, {-4, 0, 3, 8}, {3, 7, 10, 15}, {-2, 2, 5, 10}};
    // The race: brisk, D minor - B flat - F - C, at 132 beats a minute (eight bars, about 15 s).
    const std::vector<std::vector<int>> raceChords = {{5, 8, 12, 17}, {1, 5, 8, 13}, {8, 12, 15, 20}, {3, 7, 10, 15},
                                                      {5, 8, 12, 17}, {1, 5, 8, 13}, {8, 12, 15, 20}, {3, 7, 10, 15}};
    // The edition's sound at the finish line: a rising D major arpeggio and
    // its chord held, played once (six beats, under three seconds).
    const std::vector<Note> fanfare = {{0.0, 0.5, 5, 0.8},  {0.5, 0.5, 9, 0.8},  {1.0, 0.5, 12, 0.8},
                                       {1.5, 0.5, 17, 0.9}, {2.0, 3.5, 5, 0.6},  {2.0, 3.5, 9, 0.6},
                                       {2.0, 3.5, 12, 0.6}, {2.0, 3.5, 17, 0.7}, {2.0, 3.5, -7, 0.8}};
    return {{"sounds/music/menu.ogg", 84.0, 16, Arpeggios(menuChords, 8, 0.45)},
            {"sounds/music/demo.ogg", 132.0, 32, Arpeggios(raceChords, 8, 0.5)},
            {"sounds/finish.ogg", 132.0, 6, fanfare}};
}

bool WriteMusic(const Context& context)
{
    for (const Tune& tune : Tunes()) {
        const std::vector<uint8_t> bytes = Ro3::EncodeOggVorbis(Render(tune));
        if (bytes.empty() || !SaveBytes(context, tune.file, bytes.data(), bytes.size()))
            return false;
    }
    return true;
}

[[maybe_unused]] const bool gMusic = RegisterPart("sounds/music", 61, &WriteMusic);

} // namespace

void AddDemoEditionSoundConfig(TiXmlElement* edition)
{
    // Played with the finish-line ad, which a new best shows (not every run).
    TiXmlElement* sound = edition->InsertEndChild(TiXmlElement("sound"))->ToElement();
    TiXmlElement* voice = sound->InsertEndChild(TiXmlElement("omvoti"))->ToElement();
    voice->SetAttribute("file", "finish.ogg");
    voice->SetAttribute("showAlways", 0);
}

void AddDemoMusicConfig(TiXmlElement* edition)
{
    TiXmlElement* music = edition->InsertEndChild(TiXmlElement("music"))->ToElement();
    // "menu" plays in the menus, a track's name in its races.
    const char* const entries[][2] = {{"menu", "sounds/music/menu.ogg"}, {"demo", "sounds/music/demo.ogg"}};
    for (const auto& entry : entries) {
        TiXmlElement* track = music->InsertEndChild(TiXmlElement("track"))->ToElement();
        track->SetAttribute("id", entry[0]);
        track->SetAttribute("file", entry[1]);
    }
}

} // namespace ContentGenerator
