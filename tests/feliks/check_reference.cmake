# The committed docs/REFERENCE.md must be what `feliks reference` writes now.
execute_process(COMMAND ${FELIKS} reference ${OUTPUT} RESULT_VARIABLE written)
if(NOT written EQUAL 0)
  message(FATAL_ERROR "feliks reference failed (${written})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${REFERENCE}
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "docs/REFERENCE.md is out of date: regenerate it with\n"
                      "  cmake --build --preset linux --target reference\n"
                      "and commit it (diff -u docs/REFERENCE.md ${OUTPUT} shows the change)")
endif()
