#include "shell/start/compiled_settings.hpp"
#include "shell/start/run.hpp"

#ifdef KAM_TEST_VARIANT
#include <string_view>

// The test variant alone may be driven by WebDriver.
int main(int argc, char** argv) {
    RunOptions options;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--automation") options.automation = true;
    return run(compiled_settings(), options);
}
#else
int main() {
    return run(compiled_settings());
}
#endif
