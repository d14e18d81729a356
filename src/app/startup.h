// Start-up, shut-down and the command line.
#pragma once

int RavelmoorMain(int argc, char** argv);
