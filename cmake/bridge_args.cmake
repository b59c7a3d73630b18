# Writes generated/shell/command/bridge_args.hpp from the bridge's description (already read
# into KAM_BRIDGE_JSON): a plain record for each record type and for each command's arguments,
# with the function that fills it from the argument decoder's object form. A body takes its
# command's record, so a misspelt argument is a compile error, not a lookup by a wrong key.

# The C++ type of a type of the description, given as it stands in the JSON text.
function(kam_bridge_cpp_type out json_text)
  string(JSON kind ERROR_VARIABLE not_json TYPE "${json_text}")
  if(not_json)  # a bare type name
    set(name "${json_text}")
    if(name STREQUAL "text")
      set(t "std::string")
    elseif(name STREQUAL "bool")
      set(t "bool")
    elseif(name STREQUAL "u16")
      set(t "std::uint16_t")
    elseif(name STREQUAL "u32")
      set(t "std::uint32_t")
    elseif(name STREQUAL "i32")
      set(t "std::int32_t")
    elseif(name STREQUAL "any")
      set(t "nlohmann::json")
    else()
      string(JSON ignored ERROR_VARIABLE missing GET "${KAM_BRIDGE_JSON}" types "${name}")
      if(missing)
        message(FATAL_ERROR "bridge.json: no type ${name}")
      endif()
      set(t "${name}")
    endif()
  elseif(kind STREQUAL "ARRAY")  # a tuple
    string(JSON n LENGTH "${json_text}")
    math(EXPR last "${n} - 1")
    set(parts "")
    foreach(i RANGE ${last})
      string(JSON e GET "${json_text}" ${i})
      kam_bridge_cpp_type(p "${e}")
      list(APPEND parts "${p}")
    endforeach()
    list(JOIN parts ", " joined)
    if(n EQUAL 2)
      set(t "std::pair<${joined}>")
    else()
      set(t "std::tuple<${joined}>")
    endif()
  else()  # {"list": element}
    string(JSON e GET "${json_text}" list)
    kam_bridge_cpp_type(p "${e}")
    set(t "std::vector<${p}>")
  endif()
  set(${out} "${t}" PARENT_SCOPE)
endfunction()

# One member: required T; optional bool false when absent; other optional std::optional<T>;
# a default from the description as the member's initial value.
function(kam_bridge_member out name type_text required default_text)
  kam_bridge_cpp_type(t "${type_text}")
  if(NOT default_text STREQUAL "")
    set(line "    ${t} ${name} = ${default_text};")
  elseif(required OR t STREQUAL "bool")
    if(t STREQUAL "bool")
      set(line "    bool ${name} = false;")
    else()
      set(line "    ${t} ${name}{};")
    endif()
  else()
    set(line "    std::optional<${t}> ${name};")
  endif()
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

# A JSON value of the description as a C++ initial value.
function(kam_bridge_literal out json_parent key)
  string(JSON kind TYPE "${json_parent}" "${key}")
  string(JSON v GET "${json_parent}" "${key}")
  if(kind STREQUAL "BOOLEAN")
    if(v)
      set(v "true")
    else()
      set(v "false")
    endif()
  elseif(kind STREQUAL "STRING")
    set(v "\"${v}\"")
  elseif(NOT kind STREQUAL "NUMBER")
    message(FATAL_ERROR "bridge.json: a default of kind ${kind}")
  endif()
  set(${out} "${v}" PARENT_SCOPE)
endfunction()

set(_records "")

# The record types, in the order of the description.
string(JSON _n LENGTH "${KAM_BRIDGE_JSON}" types)
math(EXPR _last "${_n} - 1")
foreach(_i RANGE ${_last})
  string(JSON _type MEMBER "${KAM_BRIDGE_JSON}" types ${_i})
  string(JSON _fields GET "${KAM_BRIDGE_JSON}" types ${_type} fields)
  string(JSON _nf LENGTH "${_fields}")
  math(EXPR _lastf "${_nf} - 1")
  set(_members "")
  set(_reads "")
  foreach(_f RANGE ${_lastf})
    string(JSON _field GET "${_fields}" ${_f})
    string(JSON _name GET "${_field}" name)
    string(JSON _ftype GET "${_field}" type)
    string(JSON _required ERROR_VARIABLE _no GET "${_field}" required)
    if(_no)
      set(_required OFF)
    endif()
    set(_default "")
    string(JSON _d ERROR_VARIABLE _no GET "${_field}" default)
    if(NOT _no)
      kam_bridge_literal(_default "${_field}" default)
    endif()
    kam_bridge_member(_m ${_name} "${_ftype}" ${_required} "${_default}")
    string(APPEND _members "${_m}\n")
    string(APPEND _reads "    read(value.at(\"${_name}\"), out.${_name});\n")
  endforeach()
  string(APPEND _records "struct ${_type} {\n${_members}    bool operator==(const ${_type}&) const = default;\n};\n\n")
  string(APPEND _records "inline void read(const nlohmann::json& value, ${_type}& out) {\n${_reads}}\n\n")
endforeach()

# Each command's arguments: <Name>Args, named by the command in CamelCase, its members in the
# order of their names (CMake's JSON reader sorts an object's keys).
string(JSON _n LENGTH "${KAM_BRIDGE_JSON}" commands)
math(EXPR _last "${_n} - 1")
foreach(_i RANGE ${_last})
  string(JSON _cmd MEMBER "${KAM_BRIDGE_JSON}" commands ${_i})
  string(REPLACE "_" ";" _words "${_cmd}")
  set(_record "")
  foreach(_w IN LISTS _words)
    string(SUBSTRING "${_w}" 0 1 _head)
    string(SUBSTRING "${_w}" 1 -1 _tail)
    string(TOUPPER "${_head}" _head)
    string(APPEND _record "${_head}${_tail}")
  endforeach()
  string(APPEND _record "Args")
  string(JSON _args GET "${KAM_BRIDGE_JSON}" commands ${_cmd} args)
  string(JSON _na LENGTH "${_args}")
  set(_members "")
  set(_reads "")
  set(_params "const nlohmann::json&, ${_record}&")
  if(_na GREATER 0)
    set(_params "const nlohmann::json& args, ${_record}& out")
    math(EXPR _lasta "${_na} - 1")
    foreach(_a RANGE ${_lasta})
      string(JSON _name MEMBER "${_args}" ${_a})
      string(JSON _atype GET "${_args}" ${_name} type)
      string(JSON _required ERROR_VARIABLE _no GET "${_args}" ${_name} required)
      if(_no)
        set(_required OFF)
      endif()
      kam_bridge_member(_m ${_name} "${_atype}" ${_required} "")
      string(APPEND _members "${_m}\n")
      string(APPEND _reads "    take(args, \"${_name}\", out.${_name});\n")
    endforeach()
  endif()
  string(APPEND _records "struct ${_record} {\n    static constexpr std::string_view command = \"${_cmd}\";\n${_members}};\n\n")
  string(APPEND _records "inline void read(${_params}) {\n${_reads}}\n\n")
endforeach()

string(CONFIGURE [=[#pragma once
// Made at configure time by cmake/bridge_args.cmake from src/shell/command/bridge.json; edit
// that file instead. Each record type and each command's arguments as a plain record, and the
// `read` that fills it from the argument decoder's object form (args.hpp): a required value is
// there, an optional one is absent or null, a record has every field.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace command {

template <class T>
void read(const nlohmann::json& value, T& out) {
    out = value.get<T>();
}

template <class T>
void read(const nlohmann::json& value, std::optional<T>& out) {
    if (value.is_null()) return out.reset();
    T v{};
    read(value, v);
    out = std::move(v);
}

template <class T>
void read(const nlohmann::json& value, std::vector<T>& out) {
    out.clear();
    for (const auto& e : value) read(e, out.emplace_back());
}

// An argument the decoder left out (absent or null) keeps its initial value.
template <class T>
void take(const nlohmann::json& args, std::string_view key, T& out) {
    if (auto it = args.find(key); it != args.end()) read(*it, out);
}

@_records@}  // namespace command
]=] _header @ONLY)

file(WRITE ${CMAKE_BINARY_DIR}/generated/bridge_args.hpp.new "${_header}")
configure_file(${CMAKE_BINARY_DIR}/generated/bridge_args.hpp.new
  ${CMAKE_BINARY_DIR}/generated/shell/command/bridge_args.hpp COPYONLY)
