// The program's entry point: start-up, the main loop and shut-down live in app/startup.
#include "app/startup.h"

int main(int argc, char** argv) { return RavelmoorMain(argc, argv); }
