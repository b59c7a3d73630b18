// The commands `resume` and `logout`.
#include "auth/commands.hpp"
#include "auth/requests.hpp"
#include "auth/saved_sign_in.hpp"
#include "auth/token_chain.hpp"

Result<nlohmann::json> resume(const Settings& settings, Launcher& st) {
    auto began = auth::sign_in_begins(st);
    auto saved = auth::saved_refresh();
    if (!saved) return nullptr;
    auto refreshed = auth::refresh(st.client, settings, *saved);
    if (!refreshed.reply) {
        // Only a token the token service refused is dropped: a start without network, or a
        // service that is down, keeps the sign-in for the next start. The page only sees null.
        if (refreshed.refused) auth::forget();
        return nullptr;
    }
    return finish_login(settings, st, *refreshed.reply, began);
}

void logout(const Settings& settings, Launcher& st) {
    {
        std::lock_guard order(st.sign_outs.m);
        st.sign_outs.count.fetch_add(1);
        auth::forget();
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
}
