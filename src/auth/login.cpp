// The commands `login` and `cancel_login`: the sign-in window and its authorization code.
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include <curl/curl.h>

#include "auth/commands.hpp"
#include "auth/requests.hpp"
#include "auth/sign_in_url.hpp"
#include "auth/token_chain.hpp"
#include "platform/runtime/channel.hpp"

namespace auth {
namespace {

using namespace std::chrono_literals;

// Overlapping sign-ins share the label "msa" and the window layer destroys by label. This
// orders a newer call's creation of its window after an older call's destruction of its own,
// so a call never destroys a window that is not its own.
std::mutex window_order;
constexpr auto window_wait = 10s;

struct Waiting {
    runtime::Channel<SignInMessage> channel = runtime::make_channel<SignInMessage>();
    std::atomic<bool> destroyed{false};
};

// Held by both window callbacks: once the window layer has dropped both, the wait ends.
struct SendingEnd {
    std::shared_ptr<Waiting> waiting;
    explicit SendingEnd(std::shared_ptr<Waiting> w) : waiting(std::move(w)) {}
    ~SendingEnd() { runtime::channel_send(waiting->channel, SignInMessage()); }
    SendingEnd(const SendingEnd&) = delete;
    SendingEnd& operator=(const SendingEnd&) = delete;
};

template <class F>
void wait_until(F done) {
    for (auto until = std::chrono::steady_clock::now() + window_wait;
         !done() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(10ms);
}

Result<void> check_url(const std::string& url) {
    CURLU* u = curl_url();
    CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), 0);
    curl_url_cleanup(u);
    if (rc != CURLUE_OK) return fail(curl_url_strerror(rc));
    return {};
}

Result<void> open_window(const Settings& settings, app::Handle& app, const std::shared_ptr<Waiting>& waiting) {
    std::lock_guard order(window_order);
    // An older sign-in's window: its call ends with "Sign-in cancelled." through its listener.
    if (app.has_window("msa")) {
        app.destroy_window("msa");
        wait_until([&] { return !app.has_window("msa"); });
    }
    std::string url = authorize_url(settings);
    TRY(check_url(url));

    auto end = std::make_shared<SendingEnd>(waiting);
    app::WindowSpec spec;
    spec.label = "msa";
    spec.title = "Sign in with Microsoft";
    spec.width = 500;
    spec.height = 650;
    spec.url = url;
    spec.on_navigate = [end, redirect = REDIRECT_URI(settings)](const std::string& to) {
        auto message = redirect_message(to, redirect);
        if (!message) return true;
        runtime::channel_send(end->waiting->channel, *message);
        return false;  // the redirect page itself is never loaded
    };
    spec.on_destroyed = [end] {
        end->waiting->destroyed = true;
        runtime::channel_send(end->waiting->channel, SignInMessage());
    };
    return app.create_window(std::move(spec));
}

void close_window(app::Handle& app, const Waiting& waiting) {
    std::lock_guard order(window_order);
    if (waiting.destroyed) return;  // closed, cancelled or replaced already
    app.destroy_window("msa");
    wait_until([&] { return waiting.destroyed.load(); });
}

}  // namespace
}  // namespace auth

Result<nlohmann::json> login(const Settings& settings, app::Handle& app, Launcher& st) {
    auto began = auth::sign_in_begins(st);
    auto waiting = std::make_shared<auth::Waiting>();
    TRY(auth::open_window(settings, app, waiting));

    auth::SignInMessage message;
    for (;;) {
        if (auto m = runtime::channel_recv(waiting->channel, std::chrono::milliseconds(std::chrono::hours(1)))) {
            message = std::move(*m);
            break;
        }
    }
    runtime::channel_close(waiting->channel);
    auth::close_window(app, *waiting);

    auto code = TRY(auth::judge(message));
    auto reply = TRY(auth::exchange(st.client, settings, code));
    return finish_login(settings, st, reply, began);
}

void cancel_login(app::Handle& app) {
    app.destroy_window("msa");
}
