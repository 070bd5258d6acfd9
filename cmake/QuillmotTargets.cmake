# One static library per subsystem folder, so a test of one subsystem builds and links only
# what it depends on. `quillmot_core` gathers them all for the executable.

set(QUILLMOT_PCH_HEADERS
  <QtCore/QByteArray> <QtCore/QDateTime> <QtCore/QDir> <QtCore/QFile> <QtCore/QJsonArray>
  <QtCore/QJsonDocument> <QtCore/QJsonObject> <QtCore/QList> <QtCore/QObject> <QtCore/QString>
  <QtCore/QStringList> <QtCore/QUuid> <QtCore/QVariant> <functional> <memory> <optional> <vector>)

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
  target_precompile_headers(${name} PRIVATE ${QUILLMOT_PCH_HEADERS})
endfunction()
