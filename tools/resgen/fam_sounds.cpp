// The framework's sounds, made by a small synthesiser of our own: short
// effects (clicks, purchases, potions, the tavern's actions), music loops
// (menu, map and five battle tracks) and two ambience loops (tavern, shop).
// Written as Ogg Vorbis "sounds/<id>.ogg", mono, 22050 Hz. Every random
// choice comes from a seeded generator, so the output is the same each run.
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit.h"

namespace resgen {
namespace {

constexpr int kRate = 22050;
constexpr double kTau = 6.283185307179586;

struct Noise {
  std::uint32_t s;
  explicit Noise(std::uint32_t seed) : s(seed ? seed : 1) {}
  double next() {  // -1 .. 1
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return (s % 20001) / 10000.0 - 1.0;
  }
};

using Buf = std::vector<float>;

Buf silence(double seconds) { return Buf(static_cast<std::size_t>(seconds * kRate), 0.0f); }

double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Attack / decay envelope.
double env(double t, double len, double attack, double release) {
  if (t < 0 || t >= len) return 0;
  double a = attack > 0 ? std::min(1.0, t / attack) : 1;
  double r = release > 0 ? std::min(1.0, (len - t) / release) : 1;
  return a * r;
}

enum class Wave { Sine, Triangle, Square, Saw };

double osc(Wave w, double phase) {
  double p = phase - std::floor(phase);
  switch (w) {
    case Wave::Sine: return std::sin(kTau * p);
    case Wave::Triangle: return 4 * std::fabs(p - 0.5) - 1;
    case Wave::Square: return p < 0.5 ? 0.6 : -0.6;
    case Wave::Saw: return (2 * p - 1) * 0.7;
  }
  return 0;
}

// Adds a note into buf at time start (seconds); the pitch may glide.
void note(Buf& buf, double start, double len, double hz, double amp, Wave w, double attack = 0.005,
          double release = 0.05, double glideTo = 0, double decay = 0) {
  std::size_t s0 = static_cast<std::size_t>(start * kRate);
  std::size_t n = static_cast<std::size_t>(len * kRate);
  double phase = 0;
  for (std::size_t i = 0; i < n && s0 + i < buf.size(); ++i) {
    double t = i / double(kRate);
    double f = glideTo > 0 ? hz + (glideTo - hz) * (t / len) : hz;
    phase += f / kRate;
    double e = env(t, len, attack, release) * (decay > 0 ? std::exp(-t * decay) : 1);
    buf[s0 + i] += static_cast<float>(osc(w, phase) * amp * e);
  }
}

// A plucked string (Karplus-Strong), warm and short.
void pluck(Buf& buf, double start, double hz, double amp, double len, std::uint32_t seed) {
  int period = std::max(2, static_cast<int>(kRate / hz));
  std::vector<double> ring(period);
  Noise nz(seed);
  for (auto& v : ring) v = nz.next();
  std::size_t s0 = static_cast<std::size_t>(start * kRate), n = static_cast<std::size_t>(len * kRate);
  double prev = 0;
  for (std::size_t i = 0; i < n && s0 + i < buf.size(); ++i) {
    double v = ring[i % period];
    double nv = 0.5 * (v + prev) * 0.996;
    prev = v;
    ring[i % period] = nv;
    buf[s0 + i] += static_cast<float>(v * amp * env(i / double(kRate), len, 0.002, 0.08));
  }
}

// Filtered noise burst (hits, rustles, fire crackle).
void noiseBurst(Buf& buf, double start, double len, double amp, double smooth, std::uint32_t seed,
                double decay = 0, double release = -1) {
  Noise nz(seed);
  std::size_t s0 = static_cast<std::size_t>(start * kRate), n = static_cast<std::size_t>(len * kRate);
  double lp = 0;
  for (std::size_t i = 0; i < n && s0 + i < buf.size(); ++i) {
    double t = i / double(kRate);
    lp += (nz.next() - lp) * smooth;
    double e = env(t, len, 0.002, release < 0 ? len * 0.5 : release) * (decay > 0 ? std::exp(-t * decay) : 1);
    buf[s0 + i] += static_cast<float>(lp * amp * e);
  }
}

void normalise(Buf& b, double peak) {
  float m = 0;
  for (float v : b) m = std::max(m, std::fabs(v));
  if (m <= 0) return;
  for (float& v : b) v = static_cast<float>(v / m * peak);
}

// Ogg Vorbis writer (mono, quality q from -0.1 to 1). The stream serial is
// fixed so that the same samples give the same bytes.
void saveOgg(const Buf& mono, const std::string& path, float quality = 0.2f) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 1, kRate, quality) != 0) throw std::runtime_error("vorbis init failed");
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "ENCODER", "vellmoor resgen");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x56454c4c);
  std::string bytes;
  ogg_page og;
  ogg_packet op;
  auto flushPages = [&](bool force) {
    while (force ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
      bytes.append(reinterpret_cast<const char*>(og.header), og.header_len);
      bytes.append(reinterpret_cast<const char*>(og.body), og.body_len);
    }
  };
  {
    ogg_packet h, hc, hcode;
    vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
    ogg_stream_packetin(&os, &h);
    ogg_stream_packetin(&os, &hc);
    ogg_stream_packetin(&os, &hcode);
    flushPages(true);
  }
  const std::size_t chunk = 1024;
  for (std::size_t pos = 0;; pos += chunk) {
    std::size_t n = pos < mono.size() ? std::min(chunk, mono.size() - pos) : 0;
    if (n) {
      float** in = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (std::size_t i = 0; i < n; ++i) in[0][i] = mono[pos + i];
    }
    vorbis_analysis_wrote(&vd, static_cast<int>(n));
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        flushPages(false);
      }
    }
    if (!n) break;
  }
  flushPages(true);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  saveText(bytes, path);
}

void effect(const std::string& id, Buf b, double peak = 0.8) {
  normalise(b, peak);
  saveOgg(b, "sounds/" + id + ".ogg", 0.3f);
}

// ---- effects ---------------------------------------------------------------

void makeEffects() {
  {  // click_approve: a bright two-step tick.
    Buf b = silence(0.16);
    note(b, 0, 0.05, 1318, 0.6, Wave::Triangle, 0.001, 0.04);
    note(b, 0.05, 0.09, 1760, 0.5, Wave::Triangle, 0.001, 0.08);
    noiseBurst(b, 0, 0.02, 0.3, 0.6, 11);
    effect("click_approve", b, 0.7);
  }
  {  // rest_brew: bubbles rising in a pot.
    Buf b = silence(1.2);
    Noise nz(21);
    for (int i = 0; i < 14; ++i) {
      double t = i * 0.075 + (nz.next() + 1) * 0.02;
      double f = 300 + (nz.next() + 1) * 250;
      note(b, t, 0.07, f, 0.4, Wave::Sine, 0.002, 0.05, f * 1.8);
    }
    noiseBurst(b, 0, 1.2, 0.15, 0.05, 22);
    effect("rest_brew", b);
  }
  {  // rest_sleep: a slow, soft falling chime.
    Buf b = silence(1.6);
    double notes[] = {76, 72, 69, 64};
    for (int i = 0; i < 4; ++i) note(b, i * 0.3, 0.9, midiHz(notes[i]), 0.4, Wave::Sine, 0.02, 0.6, 0, 2.5);
    effect("rest_sleep", b, 0.6);
  }
  {  // rest_smith: three hammer strikes on an anvil.
    Buf b = silence(1.3);
    for (int i = 0; i < 3; ++i) {
      double t = i * 0.4;
      noiseBurst(b, t, 0.05, 0.8, 0.7, 31 + i, 40);
      note(b, t, 0.35, 1870, 0.35, Wave::Sine, 0.001, 0.2, 0, 9);
      note(b, t, 0.35, 2630, 0.2, Wave::Sine, 0.001, 0.2, 0, 12);
    }
    effect("rest_smith", b);
  }
  {  // potion_self: a gulp and a warm rising shimmer.
    Buf b = silence(0.7);
    note(b, 0, 0.12, 180, 0.6, Wave::Sine, 0.005, 0.05, 110);
    for (int i = 0; i < 5; ++i) note(b, 0.12 + i * 0.08, 0.25, midiHz(72 + i * 3), 0.25, Wave::Sine, 0.01, 0.15);
    effect("potion_self", b);
  }
  {  // potion_enemy: glass thrown and shattering.
    Buf b = silence(0.8);
    note(b, 0, 0.2, 500, 0.2, Wave::Sine, 0.01, 0.05, 900);
    noiseBurst(b, 0.2, 0.5, 0.9, 0.9, 41, 8);
    for (int i = 0; i < 6; ++i) note(b, 0.2 + i * 0.03, 0.2, 2500 + i * 310, 0.15, Wave::Sine, 0.001, 0.1, 0, 14);
    effect("potion_enemy", b);
  }
  {  // potion_enemies: a burst that spreads (a wider, lower shatter).
    Buf b = silence(1.0);
    noiseBurst(b, 0, 0.9, 1.0, 0.25, 51, 4);
    note(b, 0, 0.6, 220, 0.5, Wave::Saw, 0.005, 0.4, 70);
    effect("potion_enemies", b);
  }
  {  // shop_buy_card: paper swish and a coin.
    Buf b = silence(0.6);
    noiseBurst(b, 0, 0.18, 0.5, 0.3, 61);
    note(b, 0.18, 0.35, 2093, 0.4, Wave::Sine, 0.001, 0.3, 0, 8);
    note(b, 0.18, 0.35, 3136, 0.2, Wave::Sine, 0.001, 0.3, 0, 10);
    effect("shop_buy_card", b);
  }
  {  // shop_buy_potion: a cork and a bottle clink.
    Buf b = silence(0.6);
    note(b, 0, 0.05, 900, 0.6, Wave::Sine, 0.001, 0.03, 300);
    note(b, 0.12, 0.4, 1568, 0.4, Wave::Sine, 0.001, 0.3, 0, 7);
    note(b, 0.12, 0.4, 2349, 0.2, Wave::Sine, 0.001, 0.3, 0, 9);
    effect("shop_buy_potion", b);
  }
  {  // shop_buy_relic: a rising three-note fanfare.
    Buf b = silence(0.9);
    double notes[] = {67, 71, 74, 79};
    for (int i = 0; i < 4; ++i) note(b, i * 0.1, 0.5 - i * 0.05, midiHz(notes[i]), 0.35, Wave::Square, 0.005, 0.2, 0, 3);
    effect("shop_buy_relic", b);
  }
  {  // shop_remove_card: a tearing rip falling away.
    Buf b = silence(0.6);
    noiseBurst(b, 0, 0.45, 0.8, 0.5, 71, 5);
    note(b, 0, 0.45, 600, 0.2, Wave::Saw, 0.005, 0.2, 150);
    effect("shop_remove_card", b);
  }
}

// ---- music -----------------------------------------------------------------

struct Track {
  std::string id;
  double bpm;
  int root;                      // MIDI note of the key
  std::vector<int> chords;       // scale degrees of the progression (one per bar)
  bool minor;
  Wave lead;
  std::uint32_t seed;
  bool drums;
};

int scaleNote(int root, bool minor, int degree) {
  static const int major[] = {0, 2, 4, 5, 7, 9, 11};
  static const int minorS[] = {0, 2, 3, 5, 7, 8, 10};
  int oct = degree >= 0 ? degree / 7 : (degree - 6) / 7;
  int d = degree - oct * 7;
  return root + oct * 12 + (minor ? minorS[d] : major[d]);
}

// A loop of the progression played twice: pad chords, a bass line, a plucked
// arpeggio and a lead melody drawn from the chord tones, with soft drums for
// the battle tracks. The loop ends where it starts, so it repeats cleanly.
void makeTrack(const Track& t) {
  double beat = 60.0 / t.bpm, bar = beat * 4;
  int bars = static_cast<int>(t.chords.size()) * 2;
  Buf b = silence(bar * bars);
  Noise nz(t.seed);
  for (int i = 0; i < bars; ++i) {
    int deg = t.chords[i % t.chords.size()];
    double t0 = i * bar;
    int tones[3] = {scaleNote(t.root, t.minor, deg), scaleNote(t.root, t.minor, deg + 2),
                    scaleNote(t.root, t.minor, deg + 4)};
    for (int k = 0; k < 3; ++k) note(b, t0, bar, midiHz(tones[k]), 0.08, Wave::Triangle, 0.3, 0.4);
    note(b, t0, beat * 1.9, midiHz(tones[0] - 24), 0.25, Wave::Sine, 0.01, 0.2);
    note(b, t0 + beat * 2, beat * 1.9, midiHz(tones[0] - 24 + 7), 0.2, Wave::Sine, 0.01, 0.2);
    for (int s = 0; s < 8; ++s)
      pluck(b, t0 + s * beat / 2, midiHz(tones[s % 3] + 12), 0.12, beat * 0.9, t.seed + i * 8 + s);
    // Lead: a phrase in the second pass only, so the loop breathes.
    if (i >= bars / 2)
      for (int s = 0; s < 4; ++s) {
        if (nz.next() < -0.3) continue;
        int tone = tones[static_cast<int>((nz.next() + 1) * 1.5) % 3] + 12;
        note(b, t0 + s * beat, beat * 0.9, midiHz(tone), 0.12, t.lead, 0.02, 0.2);
      }
    if (t.drums)
      for (int s = 0; s < 4; ++s) {
        double ts = t0 + s * beat;
        if (s % 2 == 0) note(b, ts, 0.18, 110, 0.5, Wave::Sine, 0.001, 0.1, 45);
        else noiseBurst(b, ts, 0.12, 0.25, 0.5, t.seed * 31 + i * 4 + s, 20);
        noiseBurst(b, ts + beat / 2, 0.04, 0.08, 0.95, t.seed * 17 + i * 4 + s, 50);
      }
  }
  normalise(b, 0.7);
  saveOgg(b, "sounds/" + t.id + ".ogg", 0.1f);
}

void makeMusic() {
  std::vector<Track> tracks = {
      {"music_menu1", 72, 57, {0, 5, 3, 4}, true, Wave::Sine, 101, false},
      {"music_menu2", 84, 60, {0, 4, 5, 3}, false, Wave::Triangle, 102, false},
      {"music_game1", 112, 52, {0, 5, 6, 4}, true, Wave::Square, 103, true},
      {"music_game2", 120, 55, {0, 3, 4, 4}, true, Wave::Saw, 104, true},
      {"music_game3", 104, 50, {0, 6, 5, 6}, true, Wave::Square, 105, true},
      {"music_game4", 126, 57, {0, 2, 3, 4}, true, Wave::Triangle, 106, true},
      {"music_game5", 116, 53, {0, 5, 3, 6}, true, Wave::Saw, 107, true},
  };
  for (const Track& t : tracks) makeTrack(t);
}

// ---- ambience ----------------------------------------------------------------

void makeAmbience() {
  {  // amb_rest: a fire crackling in the tavern, low murmur under it.
    Buf b = silence(12);
    noiseBurst(b, 0, 12, 0.25, 0.02, 201, 0, 0.01);
    Noise nz(202);
    for (int i = 0; i < 90; ++i) {
      double t = (nz.next() + 1) * 5.9;
      noiseBurst(b, t, 0.03, 0.6 + nz.next() * 0.3, 0.8, 300 + i, 60);
    }
    for (int i = 0; i < 6; ++i) note(b, i * 2, 2.2, 98 + i % 3 * 12, 0.05, Wave::Sine, 0.8, 0.8);
    normalise(b, 0.5);
    saveOgg(b, "sounds/amb_rest.ogg", 0.0f);
  }
  {  // amb_shop: a busy shop: murmur, the odd coin, a creaking floor.
    Buf b = silence(12);
    noiseBurst(b, 0, 12, 0.3, 0.04, 211, 0, 0.01);
    Noise nz(212);
    for (int i = 0; i < 10; ++i) {
      double t = 0.5 + i * 1.1 + nz.next() * 0.3;
      note(b, t, 0.3, 2000 + nz.next() * 300, 0.12, Wave::Sine, 0.001, 0.25, 0, 10);
    }
    for (int i = 0; i < 3; ++i) note(b, 2 + i * 3.7, 0.5, 140, 0.08, Wave::Saw, 0.1, 0.3, 110);
    normalise(b, 0.5);
    saveOgg(b, "sounds/amb_shop.ogg", 0.0f);
  }
}

void makeSounds() {
  makeEffects();
  makeMusic();
  makeAmbience();
}

}  // namespace

RESGEN_FAMILY("sounds", makeSounds);

}  // namespace resgen
