// ledsend's entry point on Linux: the arguments as they come, in the terminal's encoding.
#include "tools/ledsend/entry.h"

int main(int argc, char** argv) { return LedsendMain(argc, argv); }
