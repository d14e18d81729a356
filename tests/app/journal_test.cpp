/*
 * Exercises the journal, which in record mode writes down values a run took from outside and in
 * playback mode hands them back in place of the live ones. The file is a plain sequence, so a
 * playback has to make the same calls in the same order as the recording. Opening the journal
 * produces a four-byte time stamp ahead of the records, which the fixture's helpers strip or
 * supply. A short or refused record shows one message box and ends the journal, after which live
 * values apply.
 */
#include "app/journal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "framework/input.h"
#include "platform/system.h"
#include "services/section_file.h"
#include "test_support.h"

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void Append32(std::vector<uint8_t>* v, uint32_t x) {
  // Low byte first, as the journal stores its integers: 1000 becomes E8 03 00 00.
  for (int i = 0; i < 4; ++i) v->push_back(uint8_t(x >> (8 * i)));
}

uint64_t g_fakeTicks = 0;
// The counter moves on at each read, by 1.234567 s at the frequency given in SetUp, so a playback
// that consulted the live clock would see other times than the recording.
uint64_t FakeCounter() { return g_fakeTicks += 1234567; }

class Journal : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetMessageBoxHook([this](plat::BoxKind, const std::string& title, const std::string& text) {
      boxes_.push_back(title + "|" + text);
    });
    SetTimeSourceForTest(FakeCounter, 1000000);
    ResetTime();
    ResetInputState();
  }
  void TearDown() override {
    // The journal closes first, while the hook and the fake clock are still installed. The hook
    // captures this, so it must be gone before the fixture is destroyed.
    JournalClose();
    plat::SetMessageBoxHook(nullptr);
    SetTimeSourceForTest(nullptr, 0);
  }
  // Opening logs one line, whose time stamp is the journal's first record.
  void Record() { ASSERT_TRUE(JournalOpen("j", JOURNAL_RECORD)); }
  void Playback() { ASSERT_TRUE(JournalOpen("j", JOURNAL_PLAYBACK)); }
  std::vector<uint8_t> RecordedAfterOpen() {
    JournalClose();
    std::vector<uint8_t> all = ReadBytes("j");
    return std::vector<uint8_t>(all.begin() + 4, all.end());
  }
  // A journal for playback: the opening log line's time stamp, then the given records.
  void PlaybackOf(const std::vector<uint8_t>& records) {
    std::vector<uint8_t> bytes(4, 0);
    bytes.insert(bytes.end(), records.begin(), records.end());
    WriteBytes("j", bytes);
    Playback();
  }

  test::TempDir dir_;
  std::vector<std::string> boxes_;
};

}  // namespace

TEST_F(Journal, EmptyStringAndMissingFileAreFourZeroBytes) {
  Record();
  char empty[16] = "";
  JournalString(empty, sizeof empty);
  FILE* none = nullptr;
  JournalFile(&none, kJournalFileText);
  // Each of the two calls writes one 32-bit zero, a length for the string and an absence mark for
  // the file.
  EXPECT_EQ(RecordedAfterOpen(), std::vector<uint8_t>(8, 0));

  // Playback of a missing file leaves the reference empty, closing what the caller had.
  FILE* live = std::fopen("live.txt", "w+b");
  ASSERT_NE(live, nullptr);
  PlaybackOf(std::vector<uint8_t>(4, 0));
  JournalFile(&live, kJournalFileText);
  EXPECT_EQ(live, nullptr);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(Journal, CutInsideTheMouseStateGivesOneMessageThenLiveInput) {
  Record();
  plat::RawMouse mouse{5, 6, 0, {0x80}};
  uint8_t keys[256] = {};
  keys[30] = 0x80;
  UpdateInput(&mouse, keys);
  UpdateInput(&mouse, keys);
  JournalClose();
  const size_t frameSize = 20 + 1 + 1;  // mouse, count of held keys, one key code
  // 4 + 2 * 22 = 48 bytes. The cut below leaves 4 + 22 + 7 = 33, so the first frame is whole and
  // the second stops inside its mouse state.
  ASSERT_EQ(std::filesystem::file_size("j"), 4 + 2 * frameSize);
  std::filesystem::resize_file("j", 4 + frameSize + 7);  // seven bytes of the second mouse state

  // Clears key 30, still held from the recording, so that finding it down later shows it came from
  // the journal.
  ResetInputState();
  Playback();
  plat::RawMouse liveMouse{};
  uint8_t liveKeys[256] = {};
  UpdateInput(&liveMouse, liveKeys);
  EXPECT_EQ(liveMouse.dx, 5);
  EXPECT_TRUE(g_keyDown[30]);
  EXPECT_TRUE(boxes_.empty());

  uint8_t liveKeys2[256] = {};
  liveKeys2[44] = 0x80;
  plat::RawMouse cut{};
  // Three 32-bit axis values come before the buttons, which puts button 2 at offset 14, beyond the
  // seven bytes left in the file. Only the front of this struct is overwritten.
  cut.buttons[2] = 0x80;
  UpdateInput(&cut, liveKeys2);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0],
            "Journal Done?|ERROR: Read an unexpected number of bytes from Journal.  Wanted 20, got 7");
  EXPECT_FALSE(IsJournalActive());
  EXPECT_EQ(cut.dx, 5);             // the bytes that came stay
  EXPECT_EQ(cut.buttons[2], 0x80);  // the rest is the live state
  EXPECT_TRUE(g_keyDown[44]);       // live keys
  EXPECT_FALSE(g_keyDown[30]);

  UpdateInput(&cut, liveKeys2);
  EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(Journal, OversizeRecordsAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> records;
  };
  std::vector<uint8_t> longString;
  Append32(&longString, 1000);
  // All 1000 bytes are present, so what gets this record refused is its length against the
  // 128-byte name, not a short read.
  longString.resize(longString.size() + 1000, 'x');
  std::vector<uint8_t> hugeText;
  Append32(&hugeText, 0xFFFFFFFFu);
  std::vector<uint8_t> hugeFile;
  // A file record is a presence mark, the mode, the read position and the size, then the contents.
  // This one claims 2^31 - 1 bytes and carries none.
  Append32(&hugeFile, 1);
  Append32(&hugeFile, uint32_t(kJournalFileText));
  Append32(&hugeFile, 0);
  Append32(&hugeFile, 0x7FFFFFFFu);
  std::vector<uint8_t> badPosition;
  Append32(&badPosition, 1);
  Append32(&badPosition, uint32_t(kJournalFileBinary));
  Append32(&badPosition, 9);
  Append32(&badPosition, 3);
  badPosition.insert(badPosition.end(), {'a', 'b', 'c'});

  // Each refusal has already ended the journal, so the next pass can open a new one under the same
  // name.
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    boxes_.clear();
    char name[128] = "kept";
    SectionFile text;
    FILE* stream = std::fopen("stream.txt", "w+b");
    ASSERT_NE(stream, nullptr);
    FILE* const original = stream;
    if (c == 0) {
      PlaybackOf(longString);
      JournalString(name, sizeof name);
    } else if (c == 1) {
      PlaybackOf(hugeText);
      JournalSectionFile(&text);
    } else {
      PlaybackOf(c == 2 ? hugeFile : badPosition);
      JournalFile(&stream, kJournalFileText);
    }
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_FALSE(IsJournalActive());
    EXPECT_STREQ(name, "kept");
    EXPECT_EQ(std::string(text.data, text.size), "\n");
    EXPECT_EQ(stream, original);
    std::fclose(stream);
  }
}

TEST_F(Journal, RecordedRunPlaysBackTheSameValues) {
  std::ofstream("net.cfg") << "\n=net=\nport=34567\n";
  std::ofstream("settings.txt") << "line one\nline two\n";

  struct Run {
    uint32_t seed = 0;
    std::vector<float> clocks;
    std::vector<int> mouse;
    std::string keys, typed, name, netText, fileRest;
    uint8_t window = 0;
    uint32_t rand = 0;
  };
  // One script serves both runs, which keeps the order of journal calls identical. With live false
  // the inputs are blank or deliberately different, so matching results have to come from the
  // journal.
  auto script = [](bool live, Run* r) {
    SeedRandom();
    r->seed = GetRandomState();
    r->rand = Rand();
    r->clocks.push_back(GetElapsedTime());
    AdvanceGameTime(0.25f);
    r->clocks.push_back(GetGameTime());
    for (int frame = 0; frame < 3; ++frame) {
      plat::RawMouse m{};
      uint8_t keys[256] = {};
      if (live) {
        m.dx = 3 * frame + 1;
        m.dz = 120;
        m.buttons[frame] = 0x80;
        // Scan codes 16, 17 and 18 are Q, W and E, and 42 is left shift, held only in the middle
        // frame. That gives "qWe" in typed and "16,17,42,18," in keys.
        keys[16 + frame] = 0x80;
        keys[42] = frame == 1 ? 0x80 : 0;
      }
      UpdateInput(&m, keys);
      r->mouse.push_back(g_mouseX);
      r->mouse.push_back(g_mouseWheel);
      r->mouse.push_back(g_mousePressed[frame]);
      for (int k = 0; k < 256; ++k)
        if (g_keyDown[k]) r->keys += std::to_string(k) + ",";
      for (int c = 0; c < 256; ++c)
        if (g_charTyped[c]) r->typed += char(c);
    }
    char name[128];
    std::snprintf(name, sizeof name, "%s", live ? "bob" : "someone else");
    JournalString(name, sizeof name);
    r->name = name;
    SectionFile net(live ? "net.cfg" : "missing.cfg");
    JournalSectionFile(&net);
    r->netText = std::string(net.data, net.size);
    FILE* f = std::fopen(live ? "settings.txt" : "none.txt", "rb");
    // Offset 9 is just past "line one\n", so playback has to restore the read position as well as
    // the contents.
    if (f) std::fseek(f, 9, SEEK_SET);
    JournalFile(&f, kJournalFileText);
    // In playback none.txt does not open, so f goes in null and a stream found here was made by
    // JournalFile. Closing it falls to the caller.
    if (f) {
      char rest[64] = "";
      size_t n = std::fread(rest, 1, sizeof rest - 1, f);
      r->fileRest.assign(rest, n);
      std::fclose(f);
    }
    r->window = JournalWindowState(live ? (WINDOW_HAS_FOCUS | WINDOW_FOREGROUND) : 0);
    JournalInt(69);
  };

  Run recorded, played;
  Record();
  script(true, &recorded);
  JournalClose();
  EXPECT_EQ(recorded.name, "bob");
  EXPECT_EQ(recorded.fileRest, "line two\n");
  EXPECT_EQ(recorded.typed, "qWe");
  // Key 18 and button 2 were down in the last recorded frame; without the reset, playback would
  // start from a different state than the recording did.
  ResetInputState();
  Playback();
  script(false, &played);
  EXPECT_TRUE(IsJournalPlayback());  // everything was read, nothing more
  EXPECT_TRUE(boxes_.empty());

  EXPECT_EQ(played.seed, recorded.seed);
  EXPECT_EQ(played.rand, recorded.rand);
  EXPECT_EQ(played.clocks, recorded.clocks);
  EXPECT_EQ(played.mouse, recorded.mouse);
  EXPECT_EQ(played.keys, recorded.keys);
  EXPECT_EQ(played.typed, recorded.typed);
  EXPECT_EQ(played.name, "bob");
  EXPECT_EQ(played.netText, recorded.netText);
  EXPECT_EQ(played.fileRest, "line two\n");
  EXPECT_EQ(played.window, WINDOW_HAS_FOCUS | WINDOW_FOREGROUND);

  // The journal is used up: the next read ends it with the one message.
  JournalInt(69);
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_FALSE(IsJournalActive());
}
