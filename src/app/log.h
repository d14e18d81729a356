// The initialisation log, the error log and the status text in the window title.
#pragma once

#define RM_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

void InitLog(const char* format, ...) RM_PRINTF(1, 2);
void ErrorLog(const char* format, ...) RM_PRINTF(1, 2);
void SetTitleStatus(const char* format, ...) RM_PRINTF(1, 2);

// The display framework hands the title to its window through this.
void SetTitleSink(void (*sink)(const char* title));
// The last title set (for tests and for windows created later).
const char* GetTitleText();
