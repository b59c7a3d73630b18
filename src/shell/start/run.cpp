// Start-up: the shared states, the dispatcher, the application context, then the event loop.
#include <pthread.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "context/context.hpp"
#include "shell/core/version.hpp"
#include "platform/app/app.hpp"
#include "platform/http/client.hpp"
#include "presence/presence.hpp"
#include "shell/start/dispatch.hpp"
#include "shell/start/run.hpp"
#include "shell/state/launcher.hpp"

namespace {

[[noreturn]] void leave(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);  // detached tasks may still run: no static destructors
}

int startup_failure(const std::string& text) {
    std::fprintf(stderr, "kam-launcher: %s\n", text.c_str());
    std::fflush(stderr);
    return 101;
}

// What the context-creation thread builds from the compiled-in data.
struct AppContext {
    context::Identity identity;
    context::WindowConfig window;
    std::string policy;
    std::string_view icon;
    bool ok = false;
};

void* build_context(void* out) {
    auto* c = static_cast<AppContext*>(out);
    c->policy = context::content_security_policy(app::bridge_origin);
    c->icon = context::window_icon_rgba();
    // The start page and the icon are compiled in; without them the build is broken.
    c->ok = context::serve("/" + std::string(c->window.page)).has_value() && c->icon.size() == std::size_t{32} * 32 * 4;
    return nullptr;
}

}  // namespace

int run(const Settings& settings) {
    return run(settings, RunOptions{});
}

int run(const Settings& settings, const RunOptions& run_options) {
    OPENSSL_init_crypto(0, nullptr);  // the process-wide provider; an earlier one stays

    auto client = http::make_client({user_agent(), settings.ca_file});
    if (!client) return startup_failure("cannot build the HTTP client: " + client.error().message);
    auto* st = new Launcher();
    st->client = std::move(*client);
    Presence* presence = nullptr;
    try {
        presence = new Presence(Presence::start(settings));
    } catch (const std::exception& e) {  // the presence thread could not be created
        return startup_failure(std::string("cannot start the presence thread: ") + e.what());
    }
    auto* services = new command::Services{settings, {}, st, presence};

    // The context is built on a thread of its own with a stack of a fixed size, so building it
    // never depends on the main thread's stack limit; the thread ends before the window opens.
    AppContext ctx;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, std::size_t{8} * 1024 * 1024);
    pthread_t thread;
    int e = pthread_create(&thread, &attr, build_context, &ctx);
    pthread_attr_destroy(&attr);
    if (e != 0) return startup_failure(std::string("unable to create thread with 8MiB stack: ") + std::strerror(e));
    pthread_setname_np(thread, "kam-context");
    pthread_join(thread, nullptr);
    if (!ctx.ok) return startup_failure("the generated application context failed during its creation");

    // A second copy hands over to the first and ends before it opens a window.
    if (!app::claim_single_instance(std::string(ctx.identity.identifier))) leave(0);

    app::Options options;
    options.identifier = std::string(ctx.identity.identifier);
    options.serve = [](std::string_view path) { return context::serve(path); };
    options.content_security_policy = ctx.policy;
    options.permitted = [](std::string_view id, std::string_view label, bool local) {
        return context::permitted(id, label, local);
    };
    options.dispatch = [services](app::Call& call) { return shell::dispatch(*services, call); };
    options.automation = run_options.automation;
    options.ca_file = settings.ca_file;
    if (auto r = app::init(std::move(options)); !r)
        return startup_failure("running the application failed: " + r.error().message);
    services->app = app::make_handle();
    app::set_default_icon(ctx.icon, 32, 32);

    app::AppWindow main = context::main_window(ctx.window);
    if (auto r = app::open_app_window(main); !r)
        return startup_failure("running the application failed: " + r.error().message);
    app::run_loop();
    leave(0);
}
