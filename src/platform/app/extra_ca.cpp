// Web views trust the extra CA the HTTP client trusts (test builds point it at the stand-ins'
// CA; release builds have none, and the system store alone decides).
#include <set>
#include <string>

#include "platform/app/layer.hpp"

namespace app {
namespace {

GTlsCertificate* extra_ca() {
    static GTlsCertificate* ca = [] {
        const auto& file = layer().options.ca_file;
        return file.empty() ? nullptr : g_tls_certificate_new_from_file(file.c_str(), nullptr);
    }();
    return ca;
}

// A certificate the system store refused is let through for its host only when the extra
// CA signed it for that host; then the page loads again.
gboolean on_tls_errors(WebKitWebView* view, gchar* uri, GTlsCertificate* cert, GTlsCertificateFlags, gpointer) {
    GTlsCertificate* ca = extra_ca();
    if (!ca) return FALSE;
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed || !g_uri_get_host(parsed)) {
        if (parsed) g_uri_unref(parsed);
        return FALSE;
    }
    const std::string host = g_uri_get_host(parsed);
    const int port = g_uri_get_port(parsed) > 0 ? g_uri_get_port(parsed) : 443;
    g_uri_unref(parsed);
    GSocketConnectable* identity = g_network_address_new(host.c_str(), static_cast<guint16>(port));
    const GTlsCertificateFlags problems = g_tls_certificate_verify(cert, identity, ca);
    g_object_unref(identity);
    if (problems != 0) return FALSE;
    // Once per context and host: a second failure there is a real one. The hosts live on the
    // context, so a later context at the same address starts afresh.
    WebKitWebContext* ctx = webkit_web_view_get_context(view);
    auto* allowed = static_cast<std::set<std::string>*>(g_object_get_data(G_OBJECT(ctx), "kam-extra-ca-hosts"));
    if (!allowed) {
        allowed = new std::set<std::string>();
        g_object_set_data_full(G_OBJECT(ctx), "kam-extra-ca-hosts", allowed,
                               [](gpointer p) { delete static_cast<std::set<std::string>*>(p); });
    }
    if (!allowed->insert(host).second) return FALSE;
    webkit_web_context_allow_tls_certificate_for_host(ctx, cert, host.c_str());
    webkit_web_view_load_uri(view, uri);
    return TRUE;
}

}  // namespace

void trust_extra_ca(WebKitWebView* view) {
    if (extra_ca()) g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), nullptr);
}

}  // namespace app
