# One static library per subsystem folder, so a test of one subsystem builds and links only
# what it depends on. `quillmot_core` gathers them all for the executable.

set(QUILLMOT_PCH_HEADERS
  <QtCore/QByteArray> <QtCore/QDateTime> <QtCore/QDir> <QtCore/QFile> <QtCore/QJsonArray>
  <QtCore/QJsonDocument> <QtCore/QJsonObject> <QtCore/QList> <QtCore/QObject> <QtCore/QString>
  <QtCore/QStringList> <QtCore/QUuid> <QtCore/QVariant> <functional> <memory> <optional> <vector>)

# One precompiled header for every library, built once by a carrier target and reused by the
# others (REUSE_FROM): one copy on disk instead of one per target. A reused header must have been
# built with the flags and definitions of its users, so the carrier links only what every user
# links (QtCore), and -Winvalid-pch makes a mismatch loud instead of a silent slow build.
# Targets of a few files compile faster without it.
set(QUILLMOT_PCH_MIN_SOURCES 4)

# quillmot_pch_carrier(<name> HEADERS <headers…> DEPS <targets…>): a library of one empty file
# that builds the header for the targets reusing it.
function(quillmot_pch_carrier name)
  cmake_parse_arguments(ARG "" "" "HEADERS;DEPS" ${ARGN})
  set(source "${PROJECT_BINARY_DIR}/pch/${name}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// Carries the shared precompiled header.\n")
  add_library(${name} STATIC "${source}")
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# quillmot_use_pch(<target> <carrier>): the carrier's header, for a target with enough sources.
function(quillmot_use_pch target carrier)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.(cpp|cxx)$")
  list(LENGTH sources count)
  if(count LESS QUILLMOT_PCH_MIN_SOURCES)
    return()
  endif()
  set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${carrier})
  target_compile_options(${target} PRIVATE -Winvalid-pch)
endfunction()

quillmot_pch_carrier(qm_pch HEADERS ${QUILLMOT_PCH_HEADERS} DEPS Qt6::Core)

# quillmot_library(<name> SOURCES <files…> | GLOB <folder> [EXCLUDE <files…>] [EXCLUDE_REGEX <regex>]
#                  DEPS <targets…>)
function(quillmot_library name)
  cmake_parse_arguments(ARG "" "GLOB;EXCLUDE_REGEX" "SOURCES;EXCLUDE;DEPS" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(ARG_GLOB)
    file(GLOB_RECURSE globbed CONFIGURE_DEPENDS
      "${PROJECT_SOURCE_DIR}/${ARG_GLOB}/*.cpp" "${PROJECT_SOURCE_DIR}/${ARG_GLOB}/*.h")
    foreach(excluded IN LISTS ARG_EXCLUDE)
      list(REMOVE_ITEM globbed "${PROJECT_SOURCE_DIR}/${excluded}")
    endforeach()
    if(ARG_EXCLUDE_REGEX)
      list(FILTER globbed EXCLUDE REGEX "${ARG_EXCLUDE_REGEX}")
    endif()
    list(APPEND sources ${globbed})
  endif()
  if(NOT sources)
    # An empty folder still gives a target, so dependants can name it before it has code.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  quillmot_use_pch(${name} qm_pch)
endfunction()
