/*
 * Points the updater at a fixed path under the site origin and always requires signed versions.
 */
#include "context/context.hpp"

namespace context {

UpdaterConfig updater_config(const Settings& settings) {
    return {settings.site_origin + "/launcher/latest.json", settings.updater_pubkey, true};
}

}  // namespace context
