#include "app/startup.h"

#include "app/log.h"

int RavelmoorMain(int, char**) {
  InitLog("exit clean.  uninitting Time.\n");
  return 0;
}
