// ravelmoor-mkdata OUTDIR: writes the game's demo data folder.
#include <cstdio>

#include "mkdata.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ravelmoor-mkdata OUTDIR\n");
    return 2;
  }
  return mkdata::Generate(argv[1]) ? 0 : 1;
}
