# Writes OUTPUT, a source defining host::kVersion: VERSION and, when SOURCE_DIR is a git checkout,
# the commit it was built from ("+" when the checkout has uncommitted changes). Run at every build;
# the file is only rewritten when the text changes, so an unchanged version compiles nothing.
set(text "${VERSION}")
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --short=7 HEAD
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE status ERROR_QUIET)
if(status EQUAL 0 AND commit)
  execute_process(COMMAND git -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                  OUTPUT_VARIABLE changes ERROR_QUIET)
  if(changes)
    set(commit "${commit}+")
  endif()
  set(text "${VERSION} (commit ${commit})")
endif()
set(source "// Made by the build; do not edit.\n#include \"host/version.h\"\n\nnamespace host {\n\nconst char* const kVersion = \"${text}\";\n\n}  // namespace host\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL source)
  file(WRITE "${OUTPUT}" "${source}")
endif()
