# Turns one GoogleTest program into CTest tests when ctest reads the build tree: one test per suite,
# "<label>.<Suite>", that runs the program once with --gtest_filter=<Suite>.*, or, for a program
# registered ISOLATED, one test per case, "<label>.<Suite>.<Test>", each in a process of its own.
# A process per suite rather than per case saves starting an instrumented program some 2,000
# times, while a failure still names its suite (and the program's output names the case).
#
# Included from the file paravon_add_gtest generates beside each program; the list is written again
# only when the program is newer than it.

function(paravon_write_gtest_tests)
    cmake_parse_arguments(ARG "" "BINARY;LABEL;WORKDIR;OUTPUT;ISOLATED;TIMEOUT" "" ${ARGN})
    execute_process(
        COMMAND "${ARG_BINARY}" --gtest_list_tests
        WORKING_DIRECTORY "${ARG_WORKDIR}"
        TIMEOUT 120
        OUTPUT_VARIABLE listing
        ERROR_VARIABLE errors
        RESULT_VARIABLE result)
    # Two ctest runs in one build folder may write the list at once: each writes a file of its own and
    # moves it into place, so that neither reads the other's half-written list.
    string(RANDOM LENGTH 12 unique)
    set(written "${ARG_OUTPUT}.${unique}")
    if(NOT result EQUAL 0)
        # A program that cannot even list its tests is one failing test, not a broken ctest run.
        set(name "${ARG_LABEL}.${ARG_BINARY}_cannot_list_its_tests")
        file(WRITE "${written}"
            "add_test([==[${name}]==] \"${ARG_BINARY}\" --gtest_list_tests)\n"
            "set_tests_properties([==[${name}]==] PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})\n")
        file(RENAME "${written}" "${ARG_OUTPUT}")
        return()
    endif()
    string(REPLACE ";" "\\;" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(script "")
    set(suite "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^([A-Za-z0-9_/]+)\\.( +#.*)?$")
            set(suite "${CMAKE_MATCH_1}")
            if(suite MATCHES "(^|/)DISABLED_")
                set(suite "")
            elseif(NOT ARG_ISOLATED)
                string(APPEND script "paravon_suite_test([==[${ARG_LABEL}.${suite}]==] [==[${suite}.*]==])\n")
            endif()
        elseif(ARG_ISOLATED AND suite AND line MATCHES "^  ([A-Za-z0-9_/]+)( +#.*)?$")
            set(test "${CMAKE_MATCH_1}")
            if(NOT test MATCHES "^DISABLED_")
                string(APPEND script
                    "paravon_suite_test([==[${ARG_LABEL}.${suite}.${test}]==] [==[${suite}.${test}]==])\n")
            endif()
        endif()
    endforeach()
    # A process in which every selected case was skipped exits 77 (tests/support/gtest_main.cpp).
    file(WRITE "${written}"
        "macro(paravon_suite_test name filter)\n"
        "    add_test(\"\${name}\" \"${ARG_BINARY}\" \"--gtest_filter=\${filter}\")\n"
        "    set_tests_properties(\"\${name}\" PROPERTIES LABELS ${ARG_LABEL}"
        " WORKING_DIRECTORY \"${ARG_WORKDIR}\" SKIP_RETURN_CODE 77 TIMEOUT ${ARG_TIMEOUT})\n"
        "endmacro()\n"
        "${script}")
    file(RENAME "${written}" "${ARG_OUTPUT}")
endfunction()
