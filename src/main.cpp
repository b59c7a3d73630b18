#include "shell/compiled_settings.hpp"
#include "shell/run.hpp"

int main() { return run(compiled_settings()); }
