# Run by ctest before and after every other test: the first run notes what the
# application's folders in the real home hold, the second fails when the
# suite added or changed anything there. Tests run against homes of their
# own; a file here means one of them reached past its sandbox.
#
#   cmake -DMODE=before|after -DSNAPSHOT=<file> -P real-home-guard.cmake
set(home "$ENV{HOME}")
if(NOT home)
  message(FATAL_ERROR "HOME is not set")
endif()

# Where the application (and Qt's test mode) writes in a home.
set(roots
  "${home}/Documents/Velmora"
  "${home}/.qttest"
  "${home}/.local/share/Velmora"
  "${home}/.config/Velmora"
  "${home}/.cache/velmora"
  "${home}/Library")
file(GLOB test_caches LIST_DIRECTORIES true "${home}/.cache/*Tests" "${home}/.local/share/*Tests" "${home}/.config/*Tests")
list(APPEND roots ${test_caches})

set(lines "")
foreach(root IN LISTS roots)
  if(NOT EXISTS "${root}")
    continue()
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false "${root}/*")
  if(NOT IS_DIRECTORY "${root}")
    set(files "${root}")
  endif()
  foreach(f IN LISTS files)
    file(TIMESTAMP "${f}" changed "%s")
    file(SIZE "${f}" size)
    list(APPEND lines "${f} ${changed} ${size}")
  endforeach()
endforeach()
list(SORT lines)

if(MODE STREQUAL "before")
  string(REPLACE ";" "\n" text "${lines}")
  file(WRITE "${SNAPSHOT}" "${text}\n")
  list(LENGTH lines count)
  message(STATUS "real home: ${count} files noted under the application's folders")
elseif(MODE STREQUAL "after")
  if(NOT EXISTS "${SNAPSHOT}")
    message(FATAL_ERROR "no snapshot at ${SNAPSHOT}: the set-up test did not run")
  endif()
  file(STRINGS "${SNAPSHOT}" noted)
  set(added "")
  foreach(line IN LISTS lines)
    list(FIND noted "${line}" at)
    if(at EQUAL -1)
      list(APPEND added "${line}")
    endif()
  endforeach()
  if(added)
    string(REPLACE ";" "\n  " text "${added}")
    message(FATAL_ERROR "the tests wrote into the real home (${home}):\n  ${text}")
  endif()
  message(STATUS "real home: nothing new under the application's folders")
else()
  message(FATAL_ERROR "MODE must be before or after")
endif()
