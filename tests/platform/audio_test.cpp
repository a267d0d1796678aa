// Audio: effects, ambience, a voice and music at once on the dummy device;
// stopping by handle and by bus; missing files; master volume.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/audio.h"
#include "platform/files.h"
#include "support/testkit.h"

using namespace vm::platform;

namespace {

// A mono 16-bit WAV of a tone.
std::string makeWav(const std::string& name, double seconds) {
  const int rate = 22050;
  // Counts samples of two bytes each: 2 seconds are 44100 samples and 88200 bytes.
  int n = static_cast<int>(rate * seconds);
  std::string d;
  // WAV numbers are stored low byte first, whatever the machine: 22050 is 0x5622 and goes out as
  // 22 56 00 00.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&](std::uint16_t v) {
    d.push_back(static_cast<char>(v & 0xFF));
    d.push_back(static_cast<char>(v >> 8));
  };
  d += "RIFF";
  // Covers all that follows this field: 36 bytes of headers and the samples, 88236 for 2 seconds.
  u32(36 + static_cast<std::uint32_t>(n) * 2);
  d += "WAVEfmt ";
  // The size of the format block: the six fields up to the data mark, 16 bytes together. The two
  // ones are plain PCM and a single channel.
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  d += "data";
  u32(static_cast<std::uint32_t>(n) * 2);
  // A step of 0.1 radians is about 351 Hz at this rate. The peak of 8000 fits 16 bits, and the
  // signed cast first keeps negative samples intact.
  for (int i = 0; i < n; ++i) u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(i * 0.1))));
  writeFile(name, d, Documents);
  return name;
}

TEST(Audio, FourBusesPlayAtOnceAndStop) {
  vmtest::Kit kit;
  ASSERT_TRUE(audio::available()) << "the dummy audio driver should open";
  auto fx = audio::load(makeWav("fx.wav", 2), Documents);
  // The last argument asks for a stream, which isStream confirms for the music below; the effect
  // is loaded without it.
  auto amb = audio::load(makeWav("amb.wav", 2), Documents, true);
  auto voice = audio::load(makeWav("voice.wav", 2), Documents, true);
  auto music = audio::load(makeWav("music.wav", 2), Documents, true);
  ASSERT_TRUE(fx && amb && voice && music);
  EXPECT_TRUE(audio::isStream(music));
  auto cFx = audio::play(fx);
  auto cAmb = audio::play(amb, audio::Bus::Ambience, -1);
  auto cVoice = audio::play(voice, audio::Bus::Voice);
  auto cMusic = audio::play(music, audio::Bus::Music, -1);
  EXPECT_TRUE(audio::isPlaying(cFx));
  EXPECT_TRUE(audio::isPlaying(cAmb));
  EXPECT_TRUE(audio::isPlaying(cVoice));
  EXPECT_TRUE(audio::isPlaying(cMusic));
  // A second ambience replaces the first; the old handle reads as stopped.
  auto cAmb2 = audio::play(amb, audio::Bus::Ambience, -1);
  EXPECT_FALSE(audio::isPlaying(cAmb));
  EXPECT_TRUE(audio::isPlaying(cAmb2));
  // By handle, so the music must go on; stopBus below must likewise leave the ambience alone.
  audio::stop(cVoice);
  EXPECT_FALSE(audio::isPlaying(cVoice));
  EXPECT_TRUE(audio::isPlaying(cMusic));
  audio::stopBus(audio::Bus::Music);
  EXPECT_FALSE(audio::isPlaying(cMusic));
  EXPECT_TRUE(audio::isPlaying(cAmb2));
  audio::stopAll();
  EXPECT_FALSE(audio::isPlaying(cFx));
  EXPECT_FALSE(audio::isPlaying(cAmb2));
}

TEST(Audio, MissingOrBrokenFilesAndVolume) {
  vmtest::Kit kit;
  EXPECT_FALSE(audio::load("nothing.wav", Documents));
  // This file exists, so the load has to fail on its content.
  writeFile("broken.wav", "not a sound", Documents);
  EXPECT_FALSE(audio::load("broken.wav", Documents));
  // A path that climbs out of the documents folder is refused.
  EXPECT_FALSE(audio::load("../escape.wav", Documents));
  EXPECT_FALSE(audio::play(nullptr));
  // Values above 1 are held at 1.
  audio::setMasterVolume(1.7);
  EXPECT_DOUBLE_EQ(audio::masterVolume(), 1);
  audio::setMasterVolume(0.25);
  EXPECT_DOUBLE_EQ(audio::masterVolume(), 0.25);
  // The volume is shared, so later tests get it back at full.
  audio::setMasterVolume(1);
}

}  // namespace
