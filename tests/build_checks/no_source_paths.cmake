# Fails when the file FILE holds the absolute path of the source tree
# SOURCE_DIR (crash notes would quote the build machine's folders).
#   cmake -DFILE=... -DSOURCE_DIR=... -P no_source_paths.cmake
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" pattern "${SOURCE_DIR}/")
file(STRINGS "${FILE}" hits LIMIT_COUNT 5 REGEX "${pattern}")
if(hits)
  list(JOIN hits "\n  " shown)
  message(FATAL_ERROR "${FILE} names the source folder ${SOURCE_DIR}:\n  ${shown}")
endif()
