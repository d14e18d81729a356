#include "app/journal.h"

#include <cstring>
#include <string>

#include "app/log.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {
int g_journalMode = JOURNAL_OFF;
FILE* g_journalFile = nullptr;
uint32_t g_playbackGeneration = 0;

void StopJournal() {
  if (g_journalFile) std::fclose(g_journalFile);
  g_journalFile = nullptr;
  if (g_journalMode == JOURNAL_PLAYBACK) ++g_playbackGeneration;
  g_journalMode = JOURNAL_OFF;
}
}  // namespace

bool JournalOpen(const char* fileName, int mode) {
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
  StopJournal();
  plat::MessageBox(plat::BoxKind::Info, "Journal Done?", text);
}

size_t JournalPlaybackRead(void* dest, size_t n) {
  if (g_journalMode != JOURNAL_PLAYBACK) return 0;
  size_t got = n ? std::fread(dest, 1, n, g_journalFile) : 0;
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
    uint32_t len = uint32_t(strnlen(text, capacity));
    JournalRecordWrite(&len, 4);
    JournalRecordWrite(text, len);
  } else if (g_journalMode == JOURNAL_PLAYBACK) {
    uint32_t len = 0;
    if (JournalPlaybackRead(&len, 4) != 4) return;
    if (capacity == 0 || len > capacity - 1) {
      JournalDamaged(len, capacity ? capacity - 1 : 0);
      return;
    }
    size_t got = JournalPlaybackRead(text, len);
    text[got] = 0;
  }
}
