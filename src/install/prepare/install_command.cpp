// The `install` command: a preparation whose answer is the version info document.
#include "install/prepare/commands.hpp"
#include "install/prepare/prepare.hpp"

namespace install {

Result<nlohmann::json> install(const Settings& settings, app::Handle& app, Launcher& st, bool quick, FifoPlace place) {
    auto ready = TRY(prepare(settings, app, st, quick, std::move(place)));
    return std::move(ready.info_doc);
}

}  // namespace install
