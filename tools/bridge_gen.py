#!/usr/bin/env python3
"""Writes the C++ of the bridge from src/shell/command/bridge.json (run by the build).

bridge_gen.py BRIDGE_JSON OUT_DIR writes, under OUT_DIR/shell/command/:
  bridge_types.hpp     the record types, their decoders and the constants beside them
  bridge_names.hpp     the event and stage names
  args/<command>.hpp   each command's argument record and its decoder
  bridge_args.cpp      every decoder
  bridge_commands.cpp  every command: where it runs, its decoding for the tests
A file is written only when its text changes, so a new command rebuilds only what uses it.
"""
import json
import os
import sys

NUMBERS = {"u16": "std::uint16_t", "u32": "std::uint32_t", "i32": "std::int32_t"}
PLAIN = {"text": "std::string", "bool": "bool", "any": "nlohmann::json", **NUMBERS}
TOP_LEVEL = {"text", "bool", "u16", "any"}  # the argument decoder's own texts (decode.cpp)

HEAD = "// Made by tools/bridge_gen.py from src/shell/command/bridge.json; edit that file instead.\n"


def camel(name):
    return "".join(w[:1].upper() + w[1:] for w in name.replace("-", "_").split("_"))


def ident(name):
    return name.replace("-", "_").replace(" ", "_")


class Bridge:
    def __init__(self, doc):
        self.doc = doc
        self.types = doc["types"]

    def cpp(self, t):
        if isinstance(t, list):
            if len(t) != 2:
                raise SystemExit(f"bridge.json: a tuple of {len(t)}; only pairs are made")
            return f"std::pair<{self.cpp(t[0])}, {self.cpp(t[1])}>"
        if isinstance(t, dict):
            return f"std::vector<{self.cpp(t['list'])}>"
        if t in PLAIN:
            return PLAIN[t]
        if t not in self.types:
            raise SystemExit(f"bridge.json: no type {t}")
        return t

    def records_used(self, t, out):
        if isinstance(t, list):
            for e in t:
                self.records_used(e, out)
        elif isinstance(t, dict):
            self.records_used(t["list"], out)
        elif t in self.types:
            out.add(t)


def literal(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, (int, float)):
        return json.dumps(v)
    if isinstance(v, str):
        return json.dumps(v)
    raise SystemExit(f"bridge.json: a value {v!r} has no C++ form")


def member(b, name, t, required, default=None):
    """One member: required T; a default as its initial value; optional bool false when
    absent; other optional std::optional<T>."""
    c = b.cpp(t)
    if default is not None:
        return f"    {c} {name} = {literal(default)};"
    if c == "bool":
        return f"    bool {name} = false;"
    if required:
        return f"    {c} {name}{{}};"
    return f"    std::optional<{c}> {name};"


def types_header(b):
    out = [HEAD, "#pragma once\n",
           "// The record types of the bridge, with the values the description gives beside them.\n",
           "#include <cstdint>\n#include <optional>\n#include <string>\n#include <utility>\n#include <vector>\n\n",
           "#include <nlohmann/json.hpp>\n\n", '#include "shell/core/error.hpp"\n\n', "namespace command {\n\n"]
    for name, t in b.types.items():
        fields = t["fields"]
        out.append(f"struct {name} {{\n")
        for f in fields:
            out.append(member(b, f["name"], f["type"], f.get("required", False), f.get("default")) + "\n")
        out.append(f"    bool operator==(const {name}&) const = default;\n}};\n\n")
        out.append(f"// A value of {name}, object or array form; the error names the value and the expected type.\n")
        out.append(f"Result<void> decode(const nlohmann::json& value, {name}& out);\n\n")
        low = ident(name).lower()
        by_name = {f["name"]: f for f in fields}
        for key, v in t.items():
            if key == "fields":
                continue
            if isinstance(v, dict):
                inits = ", ".join(f".{f['name']} = {literal(v[f['name']])}" for f in fields if f["name"] in v)
                out.append(f"inline const {name} {low}_{ident(key)}{{{inits}}};\n\n")
            elif key.endswith("_range") and key[: -len("_range")] in by_name and len(v) == 2:
                c = b.cpp(by_name[key[: -len("_range")]]["type"])
                out.append(f"inline constexpr std::pair<{c}, {c}> {low}_{ident(key)}{{{literal(v[0])}, {literal(v[1])}}};\n\n")
            else:
                raise SystemExit(f"bridge.json: types.{name}.{key} has no C++ form")
    out.append("}  // namespace command\n")
    return "".join(out)


def names_header(b):
    out = [HEAD, "#pragma once\n",
           "// The events the back end sends and the stages of the progress event, by name: a name the\n",
           "// bridge lacks does not compile.\n\n", "namespace command {\n\n", "namespace event {\n"]
    for e in b.doc["events"]:
        out.append(f'inline constexpr const char* {ident(e)} = "{e}";\n')
    out.append("}  // namespace event\n\nnamespace stage {\n")
    for s in b.doc["stages"]:
        out.append(f'inline constexpr const char* {ident(s)} = "{s}";\n')
    out.append("}  // namespace stage\n\n}  // namespace command\n")
    return "".join(out)


def args_header(b, cmd, entry):
    rec = camel(cmd) + "Args"
    used = set()
    for a in entry["args"].values():
        b.records_used(a["type"], used)
    out = [HEAD, "#pragma once\n", f"// The arguments of `{cmd}`.\n",
           "#include <cstdint>\n#include <optional>\n#include <string>\n#include <string_view>\n\n",
           "#include <nlohmann/json.hpp>\n\n"]
    if used:
        out.append('#include "shell/command/bridge_types.hpp"\n')
    out.append('#include "shell/core/error.hpp"\n\nnamespace command {\n\n')
    out.append(f"struct {rec} {{\n    static constexpr std::string_view command = \"{cmd}\";\n")
    for name, a in entry["args"].items():
        out.append(member(b, name, a["type"], a.get("required", False)) + "\n")
    out.append("};\n\n")
    out.append("// The page's arguments: a missing required argument or a wrong type is refused with its\n")
    out.append("// text; other keys are ignored.\n")
    out.append(f"Result<void> decode(const nlohmann::json& args, {rec}& out);\n\n}}  // namespace command\n")
    return "".join(out)


def type_decoder(b, name, t):
    fields = t["fields"]
    least = max([i + 1 for i, f in enumerate(fields) if "default" not in f], default=0)
    out = [f"Result<void> decode(const json& v, {name}& out) {{\n",
           f'    TRY(record_shape(v, "{name}", {len(fields)}, {least}));\n']
    for i, f in enumerate(fields):
        n, req = f["name"], f.get("required", False)
        take = f"        TRY(value(*f, out.{n}));\n"
        if req:
            out.append(f'    if (const json* f = field_at(v, {i}, "{n}")) {{\n{take}'
                       f'    }} else {{\n        return missing_field("{n}");\n    }}\n')
        elif "default" in f:
            out.append(f'    if (const json* f = field_at(v, {i}, "{n}")) {{\n{take}    }}\n')
        else:  # null is absent
            out.append(f'    if (const json* f = field_at(v, {i}, "{n}"); f && !f->is_null()) {{\n{take}    }}\n')
    out.append("    return {};\n}\n\n")
    return "".join(out)


def args_decoder(b, cmd, entry):
    rec = camel(cmd) + "Args"
    # In the order of their names: the first refusal is the same whatever order the page wrote.
    args = sorted(entry["args"].items())
    if not args:
        return f"Result<void> decode(const json&, {rec}&) {{\n    return {{}};\n}}\n\n"
    out = [f"Result<void> decode(const json& args, {rec}& out) {{\n"]
    for name, a in args:
        t = a["type"]
        if not (t in TOP_LEVEL or (isinstance(t, str) and t in b.types)):
            raise SystemExit(f"bridge.json: {cmd}.{name}: an argument of type {t!r}")
        out.append(f'    if (const json* v = given(args, "{name}")) {{\n'
                   f'        TRY(argument("{cmd}", "{name}", *v, out.{name}));\n    }}')
        if a.get("required", False):
            out.append(f' else {{\n        return std::unexpected(missing("{cmd}", "{name}"));\n    }}')
        out.append("\n")
    out.append("    return {};\n}\n\n")
    return "".join(out)


def args_source(b):
    out = [HEAD, "// Each record type's and each command's decoding, through the shared helpers of decode.hpp.\n"]
    for cmd in b.doc["commands"]:
        out.append(f'#include "shell/command/args/{cmd}.hpp"\n')
    out.append('#include "shell/command/bridge_types.hpp"\n#include "shell/command/decode.hpp"\n\n')
    out.append("namespace command {\n\nusing nlohmann::json;\nusing namespace decoding;\n\n")
    for name, t in b.types.items():
        out.append(type_decoder(b, name, t))
    for cmd, entry in b.doc["commands"].items():
        out.append(args_decoder(b, cmd, entry))
    out.append("}  // namespace command\n")
    return "".join(out)


def commands_source(b):
    out = [HEAD, "// Every command of the bridge, in the order of their names.\n",
           '#include "shell/command/described.hpp"\n\n']
    for cmd in sorted(b.doc["commands"]):
        out.append(f'#include "shell/command/args/{cmd}.hpp"\n')
    out.append("\nnamespace command {\n\nnamespace {\n\ntemplate <class Args>\n"
               "Result<void> check(const nlohmann::json& args) {\n    Args out;\n    return decode(args, out);\n}\n\n"
               "}  // namespace\n\nstd::span<const Described> described() {\n"
               "    static constexpr Described all[] = {\n")
    for cmd in sorted(b.doc["commands"]):
        runs = b.doc["commands"][cmd]["runs"]
        if runs not in ("task", "main_thread"):
            raise SystemExit(f"bridge.json: {cmd} runs {runs!r}")
        out.append(f'        {{"{cmd}", Runs::{runs}, check<{camel(cmd)}Args>}},\n')
    out.append("    };\n    return all;\n}\n\n}  // namespace command\n")
    return "".join(out)


def write(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".new", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".new", path)


def main():
    source, out_dir = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        b = Bridge(json.load(f))
    base = os.path.join(out_dir, "shell", "command")
    write(os.path.join(base, "bridge_types.hpp"), types_header(b))
    write(os.path.join(base, "bridge_names.hpp"), names_header(b))
    args_dir = os.path.join(base, "args")
    made = set()
    for cmd, entry in b.doc["commands"].items():
        write(os.path.join(args_dir, cmd + ".hpp"), args_header(b, cmd, entry))
        made.add(cmd + ".hpp")
    for stale in set(os.listdir(args_dir)) - made:  # a command taken out of the bridge
        os.remove(os.path.join(args_dir, stale))
    write(os.path.join(base, "bridge_args.cpp"), args_source(b))
    write(os.path.join(base, "bridge_commands.cpp"), commands_source(b))


if __name__ == "__main__":
    main()
