/*
 * Checks the volume conversions, then plays short generated WAV files through the real sound calls
 * on SDL's dummy audio driver. The fixture writes the files into a temporary folder, starts the
 * sound system and loads three segments, which the tests play, stop and count by their live
 * voices. The two-second sounds outlast a test's counting, while the 10 ms one ends by itself.
 */
#include "services/sound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "platform/audio.h"
#include "support/temp_dir.h"

namespace {

// A mono 16-bit PCM WAV of a soft tone.
std::vector<uint8_t> Wav(double seconds) {
  // For 0.01 seconds this gives 220 samples (220.5 cut down), 440 data bytes and a RIFF size of
  // 476.
  const uint32_t rate = 22050, samples = uint32_t(seconds * rate), dataBytes = samples * 2;
  std::vector<uint8_t> w;
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(uint8_t(v >> (8 * i))); };
  auto u16 = [&](uint16_t v) { w.push_back(uint8_t(v)); w.push_back(uint8_t(v >> 8)); };
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  u32(36 + dataBytes);
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  u32(dataBytes);
  for (uint32_t i = 0; i < samples; ++i) u16(uint16_t(int16_t(3000 * std::sin(i * 0.05))));
  return w;
}

TEST(SoundVolume, HundredthsOfDecibelsAndGain) {
  struct Row {
    float volume;
    int hundredths;
    float gain;
  } rows[] = {
      {1.0f, 1000, 1.0f}, {0.5f, 0, 0.3162f}, {0.25f, -500, 0.1778f}, {1.0f / 3.0f, -334, 0.2153f},
      {0.0f, -1000, 0.0f},  // silence, not -20 dB
      {-2.0f, -1000, 0.0f}, {NAN, -1000, 0.0f}, {3.0f, 1000, 1.0f},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(VolumeToHundredthsDb(r.volume), r.hundredths) << r.volume;
    EXPECT_NEAR(HundredthsDbToGain(r.hundredths), r.gain, 1e-3f) << r.hundredths;
    SetMasterVolume(r.volume);
    EXPECT_EQ(GetMasterVolume(), r.hundredths);
    // The tolerance is just over half a mixer step, enough for rounding to the nearest one.
    EXPECT_NEAR(plat::MasterGain(), r.gain, 0.6f / 128);  // the mixer has 128 steps
  }
}

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testutil::WriteFile(dir_ / "sounds/long.wav", Wav(2.0));
    testutil::WriteFile(dir_ / "sounds/other.wav", Wav(2.0));
    testutil::WriteFile(dir_ / "sounds/blip.wav", Wav(0.01));
    testutil::WriteText(dir_ / "sounds/junk.wav", "not a sound");
    ASSERT_TRUE(InitSound(nullptr));
    ASSERT_EQ(LoadSound(&long_, "sounds/long.wav"), 0);
    ASSERT_EQ(LoadSound(&other_, "sounds/other.wav"), 0);
    ASSERT_EQ(LoadSound(&blip_, "sounds\\blip.wav"), 0);
  }
  void TearDown() override {
    // The segments are deleted while the sound system is still up.
    delete long_;
    delete other_;
    delete blip_;
    UninitSound();
  }
  testutil::TempDir dir_;
  // Must stay below dir_: members are built in declaration order, and this one needs its path.
  testutil::ScopedCurrentDir cwd_{dir_.path()};
  SoundSegment* long_ = nullptr;
  SoundSegment* other_ = nullptr;
  SoundSegment* blip_ = nullptr;
};

TEST_F(SoundTest, SecondariesMixAndAPrimaryReplacesThePrimary) {
  EXPECT_EQ(long_->Play(kSoundSecondary), 0);
  EXPECT_EQ(long_->Play(kSoundSecondary), 0);
  EXPECT_EQ(long_->Voices(), 2);
  long_->Stop(0);  // every instance
  EXPECT_EQ(long_->Voices(), 0);

  EXPECT_EQ(long_->Play(0), 0);
  EXPECT_EQ(other_->Play(kSoundSecondary), 0);
  EXPECT_EQ(other_->Play(0), 0);  // replaces the primary, leaves the secondary
  EXPECT_EQ(long_->Voices(), 0);
  EXPECT_EQ(other_->Voices(), 2);
}

TEST_F(SoundTest, RepeatsForEverUntilStopped) {
  blip_->SetRepeats(SoundSegment::kRepeatForever);
  ASSERT_EQ(blip_->Play(kSoundSecondary), 0);
  // The repeat count is taken when Play is called, so this change leaves the voice already looping
  // alone.
  blip_->SetRepeats(0);
  ASSERT_EQ(blip_->Play(kSoundSecondary), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the single 10 ms play is over
  EXPECT_EQ(blip_->Voices(), 1);
  blip_->Stop(0);
  EXPECT_EQ(blip_->Voices(), 0);
}

TEST_F(SoundTest, MissingOrBadFilesAreSilent) {
  // Starts as a non-null dummy, never dereferenced, to prove that a failed load overwrites it with
  // null.
  SoundSegment* s = reinterpret_cast<SoundSegment*>(1);
  EXPECT_LT(LoadSound(&s, "sounds/none.wav"), 0);
  EXPECT_EQ(s, nullptr);
  EXPECT_LT(LoadSound(&s, "sounds/junk.wav"), 0);
  EXPECT_LT(LoadSound(&s, "../sounds/long.wav"), 0);
  EXPECT_EQ(s, nullptr);
  std::string log = testutil::ReadText(dir_ / "initlog.txt");
  EXPECT_NE(log.find("sound not found: [sounds/none.wav]\n"), std::string::npos);
  EXPECT_NE(log.find("sound not playable: [sounds/junk.wav]\n"), std::string::npos);
  // A segment without sound data reports an error from Play.
  SoundSegment empty(nullptr);
  EXPECT_LT(empty.Play(0), 0);
}

}  // namespace
