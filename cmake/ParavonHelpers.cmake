# Helpers that keep the component, test and benchmark definitions short and uniform.

# paravon_component(<target> DIRS <dir>... [DEPS <lib>...] [EXCLUDE <file>...])
# Builds one library target from every .cpp file directly inside the listed folders
# (relative to the project root). A component whose folders hold only headers becomes an
# INTERFACE target; one whose folders do not exist yet is skipped.
function(paravon_component target)
    cmake_parse_arguments(ARG "" "" "DIRS;FILES;DEPS;EXCLUDE" ${ARGN})
    set(sources "")
    set(headers "")
    set(found FALSE)
    # Single files that sit in another component's folder but stand on a lower layer (that
    # component EXCLUDEs them).
    foreach(file IN LISTS ARG_FILES)
        set(abs "${PROJECT_SOURCE_DIR}/${file}")
        if(EXISTS "${abs}")
            set(found TRUE)
            if(file MATCHES "\\.(h|hpp)$")
                list(APPEND headers "${abs}")
            else()
                list(APPEND sources "${abs}")
            endif()
        endif()
    endforeach()
    foreach(dir IN LISTS ARG_DIRS)
        set(abs "${PROJECT_SOURCE_DIR}/${dir}")
        if(IS_DIRECTORY "${abs}")
            set(found TRUE)
            file(GLOB dir_sources CONFIGURE_DEPENDS "${abs}/*.cpp" "${abs}/*.c")
            file(GLOB dir_headers CONFIGURE_DEPENDS "${abs}/*.h" "${abs}/*.hpp")
            list(APPEND sources ${dir_sources})
            list(APPEND headers ${dir_headers})
        endif()
    endforeach()
    if(NOT found)
        return()
    endif()
    foreach(ex IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources "${PROJECT_SOURCE_DIR}/${ex}")
    endforeach()
    if(sources)
        add_library(${target} STATIC ${sources} ${headers})
        target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

set(PARAVON_TEST_LABELS
    log fs system strings crypto container json bridge service addon imaging resources
    modularity rclhelp document processing imageanalysis legacy standin e2e fuzz)

# Seconds a test may run before CTest ends it and reports it, by name, as failed: a test that hangs
# fails on its own instead of running until the CI job's limit. Generous for a loaded machine; a test
# that needs longer names its own TIMEOUT.
set(PARAVON_TEST_TIMEOUT 300)

# paravon_add_gtest(<name> LABEL <area> SOURCES <file>... [LIBS <lib>...] [ISOLATED] [TIMEOUT <s>])
# One GoogleTest program. Each of its suites becomes a CTest test named "<area>.<Suite>" that runs
# the suite's cases in one process (cmake/ParavonGtestSuites.cmake); all carry the one area label,
# so `ctest -L <area>` runs that area. ISOLATED, for a program whose cases must not share a process
# (process-wide state that a case cannot put back), makes one test per case, "<area>.<Suite>.<Test>".
# TIMEOUT is each test's limit in seconds (PARAVON_TEST_TIMEOUT by default). The list of tests is
# written again when the program, this definition or the writer is newer than it.
function(paravon_add_gtest name)
    cmake_parse_arguments(ARG "ISOLATED" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT ${PARAVON_TEST_TIMEOUT})
    endif()
    if(NOT ARG_LABEL IN_LIST PARAVON_TEST_LABELS)
        message(FATAL_ERROR "test ${name}: label '${ARG_LABEL}' is not one of ${PARAVON_TEST_LABELS}")
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} paravon_gtest_main GTest::gmock GTest::gtest
        Threads::Threads)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    # Test code is compiled without optimisation in the sanitizer build: instrumented and optimised,
    # the many small functions the test macros expand to take three times as long to compile, while
    # the libraries under test keep the build's own optimisation level.
    target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O0>)
    target_compile_definitions(${name} PRIVATE
        PARAVON_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        PARAVON_BINARY_DIR="${PROJECT_BINARY_DIR}"
        PARAVON_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
    set(isolated 0)
    if(ARG_ISOLATED)
        set(isolated 1)
    endif()
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"if(EXISTS \"$<TARGET_FILE:${name}>\")
    if(NOT EXISTS \"${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake\" OR
       \"$<TARGET_FILE:${name}>\" IS_NEWER_THAN \"${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake\" OR
       \"${include_file}\" IS_NEWER_THAN \"${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake\" OR
       \"${PROJECT_SOURCE_DIR}/cmake/ParavonGtestSuites.cmake\" IS_NEWER_THAN
           \"${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake\")
        include(\"${PROJECT_SOURCE_DIR}/cmake/ParavonGtestSuites.cmake\")
        paravon_write_gtest_tests(BINARY \"$<TARGET_FILE:${name}>\" LABEL ${ARG_LABEL} ISOLATED ${isolated}
            TIMEOUT ${ARG_TIMEOUT} WORKDIR \"${CMAKE_CURRENT_BINARY_DIR}\"
            OUTPUT \"${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake\")
    endif()
    include(\"${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake\")
else()
    add_test(${ARG_LABEL}.${name}_NOT_BUILT ${name}_NOT_BUILT)
    set_tests_properties(${ARG_LABEL}.${name}_NOT_BUILT PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# paravon_add_test_command(<name> LABEL <area> [TIMEOUT <s>] COMMAND <cmd>...)
# A test that is a plain command (a Node test-runner file, a script); TIMEOUT as for
# paravon_add_gtest.
function(paravon_add_test_command name)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "COMMAND" ${ARGN})
    if(NOT ARG_LABEL IN_LIST PARAVON_TEST_LABELS)
        message(FATAL_ERROR "test ${name}: label '${ARG_LABEL}' is not one of ${PARAVON_TEST_LABELS}")
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT ${PARAVON_TEST_TIMEOUT})
    endif()
    add_test(NAME "${ARG_LABEL}.${name}" COMMAND ${ARG_COMMAND})
    set_tests_properties("${ARG_LABEL}.${name}" PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
endfunction()

# paravon_add_bench(<name> SOURCES <file>... [LIBS <lib>...])
function(paravon_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
