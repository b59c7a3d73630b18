// The commands `resume` and `logout`.
#include "auth/commands.hpp"
#include "auth/requests.hpp"
#include "auth/saved_sign_in.hpp"
#include "auth/token_chain.hpp"

namespace auth {

Result<nlohmann::json> resume(const Settings& settings, Launcher& st) {
    auto began = sign_in_begins(st);
    auto saved = saved_refresh();
    if (!saved) return nullptr;
    auto reply = refresh(st.client, settings, *saved);
    if (!reply) {
        // Whatever went wrong, this saved sign-in is not used again; the page only sees null.
        forget();
        return nullptr;
    }
    return finish_login(settings, st, *reply, began);
}

Result<void> logout(const Settings& settings, Launcher& st) {
    {
        std::lock_guard order(st.sign_outs.m);
        st.sign_outs.count.fetch_add(1);
        forget();
    }
    std::optional<Session> taken;
    {
        std::lock_guard l(st.session.m);
        taken.swap(st.session.value);
    }
    if (taken) {
        http::Request end;
        end.method = "DELETE";
        end.url = settings.site_origin + "/api/launcher/session";
        end.headers.push_back({"authorization", "Bearer " + taken->site_token, true});
        (void)http::send(st.client, end);  // the site's answer changes nothing here
    }
    return {};
}

}  // namespace auth
