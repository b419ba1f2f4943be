# Writes the tree of asset constants from the resource catalogue.
#   cmake -DCATALOG=<catalog.json> -DOUTPUT=<AssetsTree.h> -P GenerateAssets.cmake

file(READ "${CATALOG}" json)

# "dark-headings" -> "darkHeadings", "X" -> "x", "neutral-00" -> "neutral00".
function(member_name raw out)
  string(LENGTH "${raw}" n)
  set(result "")
  set(upper OFF)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last})
    string(SUBSTRING "${raw}" ${i} 1 c)
    if(c STREQUAL "-" OR c STREQUAL "_")
      set(upper ON)
      continue()
    endif()
    if(upper AND NOT result STREQUAL "")
      string(TOUPPER "${c}" c)
    endif()
    set(upper OFF)
    string(APPEND result "${c}")
  endforeach()
  string(SUBSTRING "${result}" 0 1 first)
  string(SUBSTRING "${result}" 1 -1 rest)
  string(TOLOWER "${first}" first)
  set(${out} "${first}${rest}" PARENT_SCOPE)
endfunction()

set(body "")
set(colorRefs "")
set(imageRefs "")
set(colorCount 0)
set(imageCount 0)

string(JSON groups LENGTH "${json}" colors)
math(EXPR lastGroup "${groups} - 1")
foreach(g RANGE 0 ${lastGroup})
  string(JSON group MEMBER "${json}" colors ${g})
  string(APPEND body "namespace Colors::${group} {\n")
  string(JSON count LENGTH "${json}" colors "${group}")
  math(EXPR lastItem "${count} - 1")
  foreach(i RANGE 0 ${lastItem})
    string(JSON raw MEMBER "${json}" colors "${group}" ${i})
    member_name("${raw}" member)
    string(APPEND body "inline constinit ColorAsset ${member}{\"${raw}\"};\n")
    string(APPEND colorRefs "    &Colors::${group}::${member},\n")
    math(EXPR colorCount "${colorCount} + 1")
  endforeach()
  string(APPEND body "} // namespace Colors::${group}\n")
endforeach()

string(JSON groups LENGTH "${json}" images)
math(EXPR lastGroup "${groups} - 1")
foreach(g RANGE 0 ${lastGroup})
  string(JSON group MEMBER "${json}" images ${g})
  string(REPLACE "." "::" ns "${group}")
  if(NOT ns STREQUAL "")
    string(APPEND body "namespace ${ns} {\n")
    set(prefix "${ns}::")
  else()
    set(prefix "")
  endif()
  string(JSON count LENGTH "${json}" images "${group}")
  math(EXPR lastItem "${count} - 1")
  foreach(i RANGE 0 ${lastItem})
    string(JSON raw GET "${json}" images "${group}" ${i})
    member_name("${raw}" member)
    string(APPEND body "inline constexpr ImageAsset ${member}{\"${raw}\"};\n")
    string(APPEND imageRefs "    &${prefix}${member},\n")
    math(EXPR imageCount "${imageCount} + 1")
  endforeach()
  if(NOT ns STREQUAL "")
    string(APPEND body "} // namespace ${ns}\n")
  endif()
endforeach()

set(text "#pragma once
// Generated from resources/assets/catalog.json by cmake/GenerateAssets.cmake; do not edit.
#include \"Velmora/ui/helpers/Assets.h\"

namespace velmora::app::Assets {

${body}
// Every constant of the tree, for checks that the catalogue holds them all.
inline constexpr std::array<const ColorAsset*, ${colorCount}> allColors{
${colorRefs}};
inline constexpr std::array<const ImageAsset*, ${imageCount}> allImages{
${imageRefs}};

} // namespace velmora::app::Assets
")

# Rewrite only on change, so dependants do not rebuild for nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
