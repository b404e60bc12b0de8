# Runs the artwork generator into a scratch folder and fails when any
# committed document differs from what it writes.
# Inputs: PYTHON, GENERATOR, FONT, COMMITTED_DIR, WORK_DIR, DOCUMENTS (comma-separated).

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

execute_process(
    COMMAND "${PYTHON}" -B "${GENERATOR}" "${FONT}" "${WORK_DIR}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "The artwork generator failed (${result})")
endif()

file(GLOB written RELATIVE "${WORK_DIR}" "${WORK_DIR}/*")
string(REPLACE "," ";" documents "${DOCUMENTS}")
list(SORT written)
set(expected ${documents})
list(SORT expected)
if(NOT written STREQUAL expected)
    message(FATAL_ERROR "The generator writes [${written}] but the build embeds [${expected}]")
endif()

set(stale "")
foreach(name IN LISTS documents)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E compare_files "${COMMITTED_DIR}/${name}" "${WORK_DIR}/${name}"
        RESULT_VARIABLE different)
    if(different)
        list(APPEND stale "${name}")
    endif()
endforeach()

if(stale)
    message(FATAL_ERROR "Out of date with the generator: ${stale}. Rebuild them with the pelmora_artwork target.")
endif()
list(LENGTH documents count)
message(STATUS "All ${count} documents match the generator")
file(REMOVE_RECURSE "${WORK_DIR}")
