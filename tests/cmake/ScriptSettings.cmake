# Checks that docs/scripts.md, where the README sends a player for every
# setting, names each setting the README mentions and each variable the
# scripts read from the environment: a setting named nowhere is one a player
# cannot find out about.
# cmake -DSOURCE_DIR=<source tree> -P ScriptSettings.cmake
cmake_policy(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "ScriptSettings.cmake needs -DSOURCE_DIR=...")
endif()

set(settings)
file(READ ${SOURCE_DIR}/README.md readme)
string(REGEX MATCHALL "RO3_[A-Z0-9_]+" named "${readme}")
list(APPEND settings ${named})
file(GLOB scripts ${SOURCE_DIR}/scripts/* ${SOURCE_DIR}/.ci/run)
foreach(script ${scripts})
  if(IS_DIRECTORY ${script} OR script MATCHES "\\.txt$")
    continue()
  endif()
  file(READ ${script} text)
  # A read is $NAME or ${NAME...}; NAME=... alone is the script setting it
  # for what it starts.
  string(REGEX MATCHALL "\\$\\{?RO3_[A-Z0-9_]+" reads "${text}")
  foreach(read ${reads})
    string(REGEX REPLACE "^\\$\\{?" "" read "${read}")
    list(APPEND settings ${read})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES settings)
list(LENGTH settings settingCount)
if(settingCount EQUAL 0)
  message(FATAL_ERROR "no setting found in README.md or scripts/: the patterns no longer match them")
endif()

file(READ ${SOURCE_DIR}/docs/scripts.md documented)
set(missing)
foreach(setting ${settings})
  if(NOT documented MATCHES "`${setting}[`=]")
    list(APPEND missing ${setting})
  endif()
endforeach()
if(missing)
  list(JOIN missing ", " missingText)
  message(FATAL_ERROR "docs/scripts.md does not name: ${missingText}")
endif()
message(STATUS "docs/scripts.md names all ${settingCount} settings")
