// The editor program, Retouch.
#include "fomRetouch.h"

int main(int argc, char** argv) { return RetouchMain(argc, argv); }
