# cmake -DBROTLI=... -DGZIP=... -DFILES="a|b" -P Compress.cmake
# Writes X.br and X.gz beside each file X: the page's files as a server may
# send them (Content-Encoding br or gzip). gzip -n keeps names and times out,
# so the same file compresses to the same bytes.
string(REPLACE "|" ";" _files "${FILES}")
foreach(_file IN LISTS _files)
  execute_process(COMMAND ${BROTLI} --force --best --output=${_file}.br ${_file} RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "brotli failed on ${_file}")
  endif()
  execute_process(COMMAND ${GZIP} -9 -n -c ${_file} OUTPUT_FILE ${_file}.gz RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${_file}")
  endif()
endforeach()
