# Shared settings for every first-party target.

set(VELMORA_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

# A cold build (CI, or a machine without ccache) is most of CI's time. There,
# debug information is left out and the common Qt, standard-library and test
# headers are precompiled once per larger target. With ccache a developer's
# builds are warm already, and a precompiled header would only make its
# results depend on one more file, so both stay as they were.
set(_velmora_cold OFF)
if("$ENV{CI}" STREQUAL "true" OR NOT CCACHE_PROGRAM OR "$ENV{CCACHE_DISABLE}" MATCHES "^(1|true|yes)$")
  set(_velmora_cold ON)
endif()
if(_velmora_cold)
  set(_velmora_debug_default OFF)
else()
  set(_velmora_debug_default ON)
endif()
set(VELMORA_DEBUG_INFO ${_velmora_debug_default} CACHE BOOL "Compile with debug information")
set(VELMORA_PCH ${_velmora_cold} CACHE BOOL "Precompile the common headers of larger targets")
if(NOT VELMORA_DEBUG_INFO)
  foreach(lang C CXX)
    string(REGEX REPLACE "(^| )-g[0-9]*( |$)" " " CMAKE_${lang}_FLAGS_RELWITHDEBINFO "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
    string(REGEX REPLACE "(^| )-g[0-9]*( |$)" " " CMAKE_${lang}_FLAGS_DEBUG "${CMAKE_${lang}_FLAGS_DEBUG}")
  endforeach()
endif()

# A cold build also compiles the libraries, the application and the test
# programs a folder at a time: one compiler run parses the shared headers
# (and loads the precompiled ones) for several sources instead of each of
# its own, which cut the test programs' compile time by about two thirds.
# A folder is split into batches of at most VELMORA_UNITY_BATCH_SIZE
# sources so that both cores stay busy and an edit recompiles a handful of
# files; since batches follow folders, a new source shifts only its own
# folder's batches, and a source's file-scope names (anonymous namespaces,
# statics, macros) need only differ from those of its folder's other
# sources.
set(VELMORA_UNITY ${_velmora_cold} CACHE BOOL "Compile the libraries and tests a folder at a time")
set(VELMORA_UNITY_BATCH_SIZE 8 CACHE STRING "Most sources compiled together in one batch")

function(velmora_unity_build target)
  if(NOT VELMORA_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(base ${target} SOURCE_DIR)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  set(dirs)
  foreach(source IN LISTS sources)
    get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      continue()
    endif()
    get_filename_component(dir ${source} ABSOLUTE BASE_DIR ${base})
    get_filename_component(dir ${dir} DIRECTORY)
    file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${dir})
    string(MAKE_C_IDENTIFIER "${dir}" key)
    if(NOT key IN_LIST dirs)
      list(APPEND dirs ${key})
      set(in_${key})
    endif()
    list(APPEND in_${key} ${source})
  endforeach()
  foreach(key IN LISTS dirs)
    list(LENGTH in_${key} count)
    if(count LESS 2)
      continue()
    endif()
    math(EXPR batches "(${count} + ${VELMORA_UNITY_BATCH_SIZE} - 1) / ${VELMORA_UNITY_BATCH_SIZE}")
    set(index 0)
    foreach(source IN LISTS in_${key})
      # Even batches: the index-th source goes to batch index * batches / count.
      math(EXPR batch "${index} * ${batches} / ${count}")
      set_source_files_properties(${source} TARGET_DIRECTORY ${target}
        PROPERTIES UNITY_GROUP "${key}_${batch}")
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A batch includes its sources like headers, and GCC then warns of every
  # class whose member's type sits in an anonymous namespace (each test
  # fixture, for one), which is only a fault in a header that several files
  # share.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# Headers nearly every source includes; a target of fewer sources than this
# compiles its own copy for less than the header would cost.
set(VELMORA_PCH_MIN_SOURCES 4)
set(VELMORA_PCH_HEADERS
  <algorithm> <chrono> <cstdint> <expected> <filesystem> <functional> <map> <memory> <mutex>
  <optional> <set> <string> <string_view> <unordered_map> <variant> <vector>
  <QByteArray> <QDateTime> <QList> <QObject> <QString> <QStringList> <QUrl> <QVariant>)
set(VELMORA_PCH_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h>)
set(VELMORA_PCH_WIDGET_HEADERS <QWidget> <QPainter>)
# Our own headers that a third or more of a target's sources reach and that
# take a tenth of a second or more to parse each time. Loading a larger
# header costs every source a little (about 0.3 s per 50 MB), so rarer or
# bulkier ones (the cloud client, the shell) are left to their sources.
set(VELMORA_PCH_KIT_HEADERS
  [["VelmoraKit/core/JSON.h"]] [["VelmoraKit/core/DispatchQueue.h"]] [["VelmoraKit/core/Log.h"]]
  [["VelmoraKit/core/Subject.h"]] [["VelmoraKit/core/Future.h"]] [["VelmoraKit/core/Telemetry.h"]]
  [["VelmoraKit/core/VelmoraError.h"]] [["VelmoraKit/accounts/GenericLoadingState.h"]])
set(VELMORA_PCH_CAPTURE_HEADERS [["Platform/Accessibility.h"]] [["Zudevoz/capture/Sensor.h"]] [["Zudevoz/capture/DOR.h"]])

function(_velmora_precompile target)
  if(NOT VELMORA_PCH)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count LESS VELMORA_PCH_MIN_SOURCES)
    return()
  endif()
  get_target_property(links ${target} LINK_LIBRARIES)
  set(headers ${VELMORA_PCH_HEADERS})
  if(links MATCHES "GTest|VelmoraTestSupport")
    list(APPEND headers ${VELMORA_PCH_TEST_HEADERS})
  endif()
  if(links MATCHES "Qt6::Widgets|VelmoraKitUI|VelmoraApp")
    list(APPEND headers ${VELMORA_PCH_WIDGET_HEADERS})
  endif()
  if(target STREQUAL "VelmoraKit" OR links MATCHES "VelmoraKit|Zudevoz|VelmoraApp|VelmoraTestSupport")
    list(APPEND headers ${VELMORA_PCH_KIT_HEADERS})
  endif()
  if(target STREQUAL "Zudevoz" OR (links MATCHES "(^|;)Zudevoz(;|$)" AND NOT target STREQUAL "VelmoraApp"))
    list(APPEND headers ${VELMORA_PCH_CAPTURE_HEADERS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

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

# The soname of a shared library file, for code that loads it at run time.
function(velmora_soname out library)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  if(failed OR NOT dump MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "no soname in ${library}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

function(velmora_target_defaults target)
  target_compile_options(${target} PRIVATE ${VELMORA_WARNINGS})
  target_compile_definitions(${target} PRIVATE
    QT_NO_KEYWORDS
    VELMORA_BUNDLE_ID="${VELMORA_BUNDLE_ID}")
  _velmora_precompile(${target})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    # A framework must not lean on symbols it does not link (a stray
    # widget include would otherwise only fail at load time).
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
    # Calls inside a library bind to its own functions at link time rather
    # than through the loader's symbol look-ups at start. Function addresses
    # stay unique: the programs are position-independent, so they take a
    # function's address from the library too.
    target_link_options(${target} PRIVATE "LINKER:-Bsymbolic-functions")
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
# stands as an interface library so that dependents still link it. EXCLUDE
# leaves out the sources whose path matches a regular expression. STATIC
# makes an archive instead, for a library that only programs link: it then
# adds nothing to the loader's work at start.
function(velmora_add_library name)
  cmake_parse_arguments(ARG "STATIC" "EXCLUDE" "DIRS;PUBLIC;PRIVATE" ${ARGN})
  velmora_collect_sources(sources ${ARG_DIRS})
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    velmora_collect_sources(all ${ARG_DIRS})
    if(ARG_EXCLUDE)
      list(FILTER all EXCLUDE REGEX "${ARG_EXCLUDE}")
    endif()
    if(ARG_STATIC)
      add_library(${name} STATIC ${all})
    else()
      add_library(${name} SHARED ${all})
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    velmora_target_defaults(${name})
    velmora_unity_build(${name})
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
