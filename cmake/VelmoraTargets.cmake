# Shared settings for every first-party target.

set(VELMORA_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

# Sources are collected per folder so that adding a file needs no CMake edit.
function(velmora_collect_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
      "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h")
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

function(velmora_target_defaults target)
  target_compile_options(${target} PRIVATE ${VELMORA_WARNINGS})
  target_compile_definitions(${target} PRIVATE
    QT_NO_KEYWORDS
    VELMORA_BUNDLE_ID="${VELMORA_BUNDLE_ID}")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    # A framework must not lean on symbols it does not link (a stray
    # widget include would otherwise only fail at load time).
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
endfunction()

# Fails the configure step when a framework reaches Qt Widgets, directly or
# through any library it links.
function(_velmora_collect_links target out)
  set(result)
  set(pending ${target})
  set(seen)
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      list(APPEND pending ${aliased})
      continue()
    endif()
    get_target_property(libs ${current} LINK_LIBRARIES)
    get_target_property(ilibs ${current} INTERFACE_LINK_LIBRARIES)
    foreach(l IN LISTS libs ilibs)
      if(l AND NOT l MATCHES "-NOTFOUND$")
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
        list(APPEND result ${l})
        list(APPEND pending ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(velmora_forbid_widgets)
  foreach(target IN LISTS ARGN)
    _velmora_collect_links(${target} links)
    foreach(l IN LISTS links)
      if(l MATCHES "Widgets")
        message(FATAL_ERROR "${target} must not link Qt Widgets (found ${l}); "
                            "views belong in VelmoraKitUI or the application")
      endif()
    endforeach()
  endforeach()
endfunction()

# A shared library from the given folders; until a folder set has sources it
# stands as an interface library so that dependents still link it.
function(velmora_add_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;PUBLIC;PRIVATE" ${ARGN})
  velmora_collect_sources(sources ${ARG_DIRS})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    velmora_collect_sources(all ${ARG_DIRS})
    add_library(${name} SHARED ${all})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    velmora_target_defaults(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
  endif()
endfunction()

# Sanitizer builds (make sanitize, make tsan): VELMORA_SANITIZE lists the
# sanitizers, e.g. "address;undefined" or "thread". Applies to every target.
set(VELMORA_SANITIZE "" CACHE STRING "Sanitizers to build with (address, undefined, thread)")
if(VELMORA_SANITIZE)
  list(JOIN VELMORA_SANITIZE "," _velmora_sanitizers)
  add_compile_options(-fsanitize=${_velmora_sanitizers} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${_velmora_sanitizers})
  if("undefined" IN_LIST VELMORA_SANITIZE)
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()
