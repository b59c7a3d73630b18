// The version file again, compiled with the next version: linked before the libraries, it
// stands in for the one in kam_core, so a second program differs from the first by its version.
#include "shell/core/version.cpp"
