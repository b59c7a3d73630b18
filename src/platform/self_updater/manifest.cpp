// The update manifest and its version rules.
#include "platform/self_updater/updater.hpp"
#include "shell/core/json_text.hpp"

namespace self_updater {
namespace {

// Strips every leading 'v', so "vv1.2" becomes "1.2". parse_manifest drops only one.
std::string_view drop_vs(std::string_view s) {
    while (s.starts_with('v')) s.remove_prefix(1);
    return s;
}

// Returns nullptr both for a value that is not an object and for a missing key. Callers can
// therefore probe nested values without nlohmann::json throwing on a non-object.
const nlohmann::json* member(const nlohmann::json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

}  // namespace

std::string platform_key() {
    // The architecture this program was built for: the package must match it.
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#else
#error "unsupported processor architecture"
#endif
}

std::vector<std::string> target_keys() {
    auto key = platform_key();
    // The AppImage-specific key comes first, and parse_manifest takes the first key that is
    // present. On x86_64, "linux-x86_64-appimage" wins over "linux-x86_64".
    return {key + "-appimage", key};
}

// When both versions parse, the parsed values are compared; otherwise the texts are compared after
// their leading 'v's are removed. For example, "v1.2.0" and "1.2.0" match either way.
bool same_version(std::string_view a, std::string_view b) {
    a = drop_vs(a);
    b = drop_vs(b);
    auto va = parse_version(a), vb = parse_version(b);
    if (va && vb) return *va == *vb;
    return a == b;
}

Result<Release> parse_manifest(const nlohmann::json& doc, const std::vector<std::string>& keys) {
    if (!doc.is_object()) return fail("the update manifest is not a JSON object");
    Release r;
    auto* version = member(doc, "version");
    // "name" is used only when "version" is absent. version_text keeps the text as written,
    // leading 'v' included, for same_version to compare later.
    if (!version) version = member(doc, "name");
    if (!version || !version->is_string()) return fail("the update manifest names no version");
    r.version_text = version->get<std::string>();
    std::string_view v = r.version_text;
    if (v.starts_with('v')) v.remove_prefix(1);
    auto parsed = parse_version(v);
    if (!parsed) return fail("the update manifest's version is not valid: " + parsed.error().message);
    r.version = std::move(*parsed);
    r.notes = json_text(doc, "notes");
    r.pub_date = json_text(doc, "pub_date");

    const nlohmann::json* target = nullptr;
    // With "platforms", the first of `keys` present wins, and an error names keys.back(), the bare
    // platform key. Without it, the document itself holds url and signature.
    if (auto* platforms = member(doc, "platforms")) {
        if (!platforms->is_object()) return fail("the update manifest's platforms are not an object");
        for (auto& key : keys) {
            target = member(*platforms, key.c_str());
            if (target) break;
        }
        if (!target) return fail("the update manifest has no package for " + (keys.empty() ? "" : keys.back()));
    } else {
        target = &doc;
    }
    r.url = json_text(*target, "url");
    auto sig_text = json_text(*target, "signature");
    if (r.url.empty()) return fail("the update manifest gives no package address");
    if (sig_text.empty()) return fail("the update package is not signed");
    // The signature is the Base64 of a whole minisign signature file. It is parsed here but
    // checked against the downloaded bytes only in verify_package.
    auto file = base64_decode(sig_text);
    if (!file) return fail("the update package's signature is not valid Base64");
    auto sig = TRY(parse_signature(*file));
    r.signature = std::move(sig);
    return r;
}

Result<void> verify_package(const Updater& u, const Release& release, std::string_view bytes, const Digest* blake2b) {
    auto comment = TRY(verify(u.key, release.signature, bytes, blake2b));
    // When require_signed_version is set, the trusted comment's "version:" field must match the
    // manifest's version_text. This ties the signed package to the version the manifest announces.
    if (!u.config.require_signed_version) return {};
    auto signed_version = comment_field(comment, "version:");
    if (!signed_version) return fail("the update's signature names no version");
    if (!same_version(*signed_version, release.version_text))
        return fail("the update's signature is for version " + *signed_version + ", not " + release.version_text);
    return {};
}

}  // namespace self_updater
