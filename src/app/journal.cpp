/*
 * Records the program's outside input to a file and feeds it back in a later run. Each helper
 * writes its value when recording, replaces it when playing back, and leaves it alone when the
 * journal is off. The stream is raw bytes without tags, so both runs must make the same calls with
 * the same sizes in the same order. A short or impossible record ends the playback through
 * JournalDamaged, and the program goes on with live values.
 */
#include "app/journal.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/log.h"
#include "services/section_file.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {
int g_journalMode = JOURNAL_OFF;
FILE* g_journalFile = nullptr;
// Goes up each time a playback ends, so a caller that kept an older number can tell that its
// playback is over.
uint32_t g_playbackGeneration = 0;

// Clears file and mode together. A mode other than off therefore means an open file, and the read
// and write helpers rely on that without testing the pointer.
void StopJournal() {
  if (g_journalFile) std::fclose(g_journalFile);
  g_journalFile = nullptr;
  if (g_journalMode == JOURNAL_PLAYBACK) ++g_playbackGeneration;
  g_journalMode = JOURNAL_OFF;
}
}  // namespace

bool JournalOpen(const char* fileName, int mode) {
  // A wrong mode is refused before the running journal is touched. Past this point the old journal
  // is closed, so a failed open leaves journalling off.
  if (mode != JOURNAL_RECORD && mode != JOURNAL_PLAYBACK) return false;
  StopJournal();
  g_journalFile = plat::OpenFile(fileName, mode == JOURNAL_RECORD ? "wb" : "rb");
  if (!g_journalFile) return false;
  g_journalMode = mode;
  if (mode == JOURNAL_RECORD)
    InitLog("Journal Record enabled: %s\n", fileName);
  else
    InitLog("Journal Playback enabled: %s\n", fileName);
  return true;
}

void JournalClose() {
  if (g_journalFile && g_journalMode == JOURNAL_RECORD) std::fflush(g_journalFile);
  StopJournal();
}

bool IsJournalActive() { return g_journalMode != JOURNAL_OFF; }
bool IsJournalRecording() { return g_journalMode == JOURNAL_RECORD; }
bool IsJournalPlayback() { return g_journalMode == JOURNAL_PLAYBACK; }
uint32_t JournalPlaybackGeneration() { return g_playbackGeneration; }

void JournalDamaged(size_t wanted, size_t got) {
  char text[160];
  std::snprintf(text, sizeof text, "ERROR: Read an unexpected number of bytes from Journal.  Wanted %d, got %d",
                int(wanted), int(got));
  // Stops before the box opens, so code that runs while it is shown finds the journal off.
  StopJournal();
  plat::MessageBox(plat::BoxKind::Info, "Journal Done?", text);
}

size_t JournalPlaybackRead(void* dest, size_t n) {
  if (g_journalMode != JOURNAL_PLAYBACK) return 0;
  size_t got = n ? std::fread(dest, 1, n, g_journalFile) : 0;
  // A short read may already have overwritten the first bytes of dest; callers that need all or
  // nothing compare the returned count and read into a buffer of their own.
  if (got != n) JournalDamaged(n, got);
  return got;
}

void JournalRecordWrite(const void* src, size_t n) {
  if (g_journalMode == JOURNAL_RECORD && n) std::fwrite(src, 1, n, g_journalFile);
}

void JournalData(void* value, size_t byteCount) {
  if (g_journalMode == JOURNAL_RECORD) {
    JournalRecordWrite(value, byteCount);
  } else if (g_journalMode == JOURNAL_PLAYBACK) {
    JournalPlaybackRead(value, byteCount);
  }
}

// Takes the value by copy, so playback cannot change it; the recorded word is read only to keep
// the position.
void JournalInt(int32_t value) {
  if (g_journalMode == JOURNAL_RECORD) {
    JournalRecordWrite(&value, 4);
  } else if (g_journalMode == JOURNAL_PLAYBACK) {
    int32_t ignored;
    JournalPlaybackRead(&ignored, 4);
  }
}

void JournalString(char* text, size_t capacity) {
  if (g_journalMode == JOURNAL_RECORD) {
    // The length goes first and the terminator is not stored: "abc" takes 4 + 3 bytes.
    uint32_t len = uint32_t(strnlen(text, capacity));
    JournalRecordWrite(&len, 4);
    JournalRecordWrite(text, len);
  } else if (g_journalMode == JOURNAL_PLAYBACK) {
    uint32_t len = 0;
    if (JournalPlaybackRead(&len, 4) != 4) return;
    // One byte is kept for the terminator, so a capacity of 32 allows 31 characters. Capacity 0 is
    // tested first because capacity - 1 would wrap.
    if (capacity == 0 || len > capacity - 1) {
      JournalDamaged(len, capacity ? capacity - 1 : 0);
      return;
    }
    size_t got = JournalPlaybackRead(text, len);
    // Ends the text after what was really read, so a short read still leaves a terminated string.
    text[got] = 0;
  }
}

void JournalSectionFile(SectionFile* file) {
  if (!file || g_journalMode == JOURNAL_OFF) return;
  if (g_journalMode == JOURNAL_RECORD) {
    uint32_t size = file->size;
    JournalRecordWrite(&size, 4);
    JournalRecordWrite(file->data, size);
    return;
  }
  uint32_t size = 0;
  if (JournalPlaybackRead(&size, 4) != 4) return;
  // Checked before the buffer is made, so a damaged length cannot ask for a huge allocation.
  if (size > SectionFile::kMaxFileSize) {
    JournalDamaged(size, SectionFile::kMaxFileSize);
    return;
  }
  std::vector<char> text(size);
  if (JournalPlaybackRead(text.data(), size) != size) return;  // ran out: the live text stays
  file->SetText(text.data(), size);
}

// Stores a whole stream as presence, mode, position, size and content. In playback the caller's
// stream is closed and replaced by a temporary copy at the same position, which the caller then
// owns; pointers to the old stream held elsewhere become invalid.
void JournalFile(FILE** file, int32_t translationMode) {
  if (!file || g_journalMode == JOURNAL_OFF) return;
  if (g_journalMode == JOURNAL_RECORD) {
    FILE* f = *file;
    // A presence word, never the stream's address: a pointer cut to 32 bits can read as 0.
    uint32_t present = f ? 1 : 0;
    JournalRecordWrite(&present, 4);
    if (!f) return;
    // Remembered because measuring and reading move the stream; the caller gets it back at this
    // position.
    long pos = std::ftell(f);
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    if (pos < 0) pos = 0;
    if (length < 0) length = 0;
    std::vector<char> content(size_t(length), 0);
    std::fseek(f, 0, SEEK_SET);
    if (length) {
      size_t got = std::fread(content.data(), 1, content.size(), f);
      (void)got;  // a short read leaves zeros, as the recorded length says
    }
    std::fseek(f, pos, SEEK_SET);
    int32_t mode = translationMode;
    uint32_t position = uint32_t(pos), size = uint32_t(length);
    JournalRecordWrite(&mode, 4);
    JournalRecordWrite(&position, 4);
    JournalRecordWrite(&size, 4);
    JournalRecordWrite(content.data(), content.size());
    return;
  }
  // Playback: read the whole record first, so that a damaged one leaves the caller's stream.
  uint32_t present = 0;
  if (JournalPlaybackRead(&present, 4) != 4) return;
  if (!present) {
    if (*file) std::fclose(*file);
    *file = nullptr;
    return;
  }
  int32_t mode = 0;
  uint32_t position = 0, size = 0;
  // The mode is not used in playback, but its four bytes must be read to reach the position.
  if (JournalPlaybackRead(&mode, 4) != 4) return;
  if (JournalPlaybackRead(&position, 4) != 4) return;
  if (JournalPlaybackRead(&size, 4) != 4) return;
  if (size > SectionFile::kMaxFileSize) {
    JournalDamaged(size, SectionFile::kMaxFileSize);
    return;
  }
  // A position equal to the size is valid and means the end of the file.
  if (position > size) {
    JournalDamaged(position, size);
    return;
  }
  std::vector<char> content(size);
  if (JournalPlaybackRead(content.data(), size) != size) return;
  // Text and binary streams are the same on this system; the copy keeps the bytes as recorded.
  FILE* copy = plat::OpenTempFile();
  if (copy) {
    if (size) std::fwrite(content.data(), 1, size, copy);
    std::fseek(copy, long(position), SEEK_SET);
  }
  // Reached only when the full record was read. If no temporary file could be opened, the caller
  // ends up with null.
  if (*file) std::fclose(*file);
  *file = copy;
}

// Returns the live state while recording or off and the recorded one in playback; callers must use
// the result, not the value they passed.
uint8_t JournalWindowState(uint8_t liveState) {
  uint8_t state = liveState;
  JournalData(&state, 1);
  return state;
}
