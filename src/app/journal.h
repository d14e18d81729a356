// Records every input of a run that can differ between runs, and plays it back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

class SectionFile;

enum JournalMode { JOURNAL_OFF = 0, JOURNAL_RECORD = 1, JOURNAL_PLAYBACK = 2 };

bool JournalOpen(const char* fileName, int mode);
void JournalClose();
bool IsJournalActive();
bool IsJournalRecording();
bool IsJournalPlayback();

// Record: writes the bytes. Playback: replaces them with the next recorded bytes.
void JournalData(void* value, size_t byteCount);
// Record: writes the value. Playback: reads four bytes and ignores them.
void JournalInt(int32_t value);
// Record: length and text. Playback: the recorded text, refused (journal damaged) when it
// does not fit a buffer of `capacity` bytes with its terminator.
void JournalString(char* text, size_t capacity);

// Record: size and text. Playback: the recorded text replaces the file's (refused, journal
// damaged, when it is larger than a section file can be).
void JournalSectionFile(SectionFile* file);

// Translation modes recorded for a journalled file stream.
constexpr int32_t kJournalFileText = 0x4000;
constexpr int32_t kJournalFileBinary = 0x8000;
// Record: whether the caller has the file open (1 or 0), then its mode, read position,
// length and content. Playback: the caller's stream is replaced by a temporary copy of the
// recorded content at the recorded position (deleted when closed), or by none.
void JournalFile(FILE** file, int32_t translationMode);

// The window state of this frame, journalled right after the frame time: live in record,
// the recorded byte in playback. The frame steers focus, pause and input re-creation by it.
enum WindowStateBits : uint8_t {
  WINDOW_HAS_FOCUS = 1,
  WINDOW_FOREGROUND = 2,
  WINDOW_RECREATE_INPUT = 4,
};
uint8_t JournalWindowState(uint8_t liveState);

// Reads exactly n bytes in playback; on a short read shows the "Journal Done?" box once and
// turns the journal off. Returns the bytes obtained.
size_t JournalPlaybackRead(void* dest, size_t n);
void JournalRecordWrite(const void* src, size_t n);
// A record that claims more than its destination holds: the journal is damaged.
void JournalDamaged(size_t wanted, size_t got);

// Every handle that came from a journal is dead once playback has stopped; modules that
// hold such handles compare this counter with the one they saw.
uint32_t JournalPlaybackGeneration();
