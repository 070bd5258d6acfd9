# The build's identity is fixed when it is configured: version, build number, mode, branch, commit.
find_package(Git QUIET)
set(QUILLMOT_GIT_BRANCH "local")
set(QUILLMOT_GIT_COMMIT "local")
if(GIT_FOUND AND EXISTS "${PROJECT_SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --abbrev-ref HEAD
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE branch
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE branch_rc)
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --short=12 HEAD
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE commit
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE commit_rc)
  if(branch_rc EQUAL 0 AND branch)
    set(QUILLMOT_GIT_BRANCH "${branch}")
  endif()
  if(commit_rc EQUAL 0 AND commit)
    set(QUILLMOT_GIT_COMMIT "${commit}")
  endif()
endif()
configure_file("${PROJECT_SOURCE_DIR}/src/core/BuildInfo.cpp.in"
               "${PROJECT_BINARY_DIR}/generated/BuildInfo.cpp" @ONLY)
