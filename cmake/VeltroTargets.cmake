include(GoogleTest)

# The mold linker where it is installed (tools/setup.sh installs it): the suite links well over
# a hundred binaries.
find_program(VELTRO_MOLD mold)
if(VELTRO_MOLD)
    add_link_options(-fuse-ld=mold)
endif()

# A shared library names every library it uses (veltro_check_one_copy has why they are shared).
# Clang links the sanitizers' runtime into programs alone, so the shared libraries of its
# sanitized builds (the fuzz build) take those symbols from the program that loads them.
if(VELTRO_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(VELTRO_NO_UNDEFINED)
else()
    set(VELTRO_NO_UNDEFINED -Wl,--no-undefined)
    add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:LINKER:--no-undefined>")
endif()

option(VELTRO_TEST_PER_CASE "CTest runs each test case in a process of its own" OFF)
set(VELTRO_TEST_SHARD_CASES 40 CACHE STRING "Test cases that CTest runs in one process at most")

# veltro_test(<name> SOURCES <files...> LIBS <targets...> [ISOLATED] [LABELS <labels...>]
#             [PROCESSORS <n>])
# One GoogleTest executable. CTest runs it in shards of at most VELTRO_TEST_SHARD_CASES cases,
# each shard one process (GoogleTest's own sharding), so that the sanitizers and Qt start once a
# shard rather than once a case; the output of a failing shard names its failing cases.
# ISOLATED, or VELTRO_TEST_PER_CASE for every program: each case in a process of its own.
# LABELS: further CTest labels of its tests (the program's name is always one).
# PROCESSORS: the cores each of its processes counts for in CTest's parallel schedule (1 unless
# given): a test that drives whole programs against the simulators gets room on a busy runner.
function(veltro_test name)
    if(NOT VELTRO_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "ISOLATED" "PROCESSORS" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT ARG_PROCESSORS)
        set(ARG_PROCESSORS 1)
    endif()
    add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/platform/testsupport/LeakSuppressions.cpp)
    set_target_properties(${name} PROPERTIES VELTRO_TEST ON)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} veltro_testsupport GTest::gtest GTest::gtest_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set_target_properties(${name} PROPERTIES BUILD_RPATH "${VELTRO_BIN_DIR}")
    # VELTRO_LOOPBACK_ONLY: the network layers refuse every destination outside 127/8.
    set(environment "QT_QPA_PLATFORM=offscreen;VELTRO_BIN=${VELTRO_BIN_DIR};VELTRO_LOOPBACK_ONLY=1")
    if(ARG_ISOLATED OR VELTRO_TEST_PER_CASE)
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                             PROPERTIES ENVIRONMENT "${environment}" LABELS "${name};${ARG_LABELS}"
                                        PROCESSORS ${ARG_PROCESSORS})
        return()
    endif()
    # The number of cases, from the test macros of the sources.
    set(cases 0)
    foreach(source ${ARG_SOURCES})
        file(STRINGS ${source} macros REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
        list(LENGTH macros count)
        math(EXPR cases "${cases} + ${count}")
    endforeach()
    math(EXPR shards "(${cases} + ${VELTRO_TEST_SHARD_CASES} - 1) / ${VELTRO_TEST_SHARD_CASES}")
    if(shards LESS 1)
        set(shards 1)
    endif()
    math(EXPR last "${shards} - 1")
    foreach(shard RANGE ${last})
        set(test ${name})
        if(shards GREATER 1)
            math(EXPR number "${shard} + 1")
            set(test "${name}-${number}of${shards}")
        endif()
        add_test(NAME ${test} COMMAND ${name})
        # COST: the larger programs start first, so that the last to finish is a small one.
        set_tests_properties(${test} PROPERTIES ENVIRONMENT
            "${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}"
            COST ${cases} LABELS "${name};${ARG_LABELS}" PROCESSORS ${ARG_PROCESSORS})
    endforeach()
endfunction()

# veltro_inproc_server(<name> LIBRARY <shared layers...> SOURCES <entry-point files...>)
# Builds the server's module lib<name>.so: its entry-point files alone, exporting only the four COM
# entry points, over the server's shared layers. Every class, type and static of the server lives
# in those layers, once in a process that loads the module and links the layers as well (a program
# or a test); the module holds no code of its own beyond the entry points. (STATIC is the older
# spelling of LIBRARY; the layers must be shared libraries either way: veltro_check_one_copy.)
function(veltro_inproc_server name)
    cmake_parse_arguments(ARG "" "" "LIBRARY;STATIC;SOURCES" ${ARGN})
    set(layers ${ARG_LIBRARY} ${ARG_STATIC})
    add_library(${name} MODULE ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${layers} veltro_com)
    set_target_properties(${name} PROPERTIES PREFIX "lib" VELTRO_SERVER_MODULE ON)
    target_link_options(${name} PRIVATE ${VELTRO_NO_UNDEFINED}
                        -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/server.map)
endfunction()

# veltro_test_dir(<name> [ISOLATED] LIBS <targets...>): one test executable from every tests/*.cpp
# beside it (ISOLATED as for veltro_test).
function(veltro_test_dir name)
    cmake_parse_arguments(ARG "ISOLATED" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    set(isolated)
    if(ARG_ISOLATED)
        set(isolated ISOLATED)
    endif()
    if(sources)
        veltro_test(${name} SOURCES ${sources} LIBS ${ARG_LIBS} ${isolated})
    endif()
endfunction()

# veltro_shipped_test(<name> PROGRAM <program> SERVERS <modules...> [DATA <targets...>]
#                     SOURCES <files...> [LIBS <targets...>])
# A test of a program's main paths as it is shipped: the executable links what <program> links
# (its shared layers; never a server's code beyond them) and LIBS, its windows run under the
# programs' application object (platform/forms/tests/TestApplication.h), and its fixture
# (platform/testsupport/Shipped.h: ShippedProgram) registers the server <modules> from their files
# in the program folder into a private registry, so that CoCreateInstance loads them as in the
# program. DATA names the targets that write the program folder's data files.
function(veltro_shipped_test name)
    if(NOT VELTRO_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "PROGRAM" "SERVERS;DATA;SOURCES;LIBS" ${ARGN})
    get_target_property(program_libs ${ARG_PROGRAM} LINK_LIBRARIES)
    veltro_test(${name} SOURCES ${ARG_SOURCES} LIBS ${program_libs} ${ARG_LIBS} veltro_forms)
    # The programs' own application object (forms::Application) in the test's windows.
    target_compile_definitions(${name} PRIVATE VELTRO_FORMS_TEST_APPLICATION)
    set(modules "")
    foreach(server ${ARG_SERVERS})
        string(APPEND modules "$<TARGET_FILE_NAME:${server}>,")
    endforeach()
    target_compile_definitions(${name} PRIVATE VELTRO_SHIPPED_SERVERS="${modules}")
    add_dependencies(${name} ${ARG_PROGRAM} ${ARG_SERVERS} ${ARG_DATA})
endfunction()

# veltro_viewer_test_dir(<name> LIBS <targets...>): veltro_test_dir for tests that register and
# create the viewer library and the servers it reaches, with the program folder's data files.
function(veltro_viewer_test_dir name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    veltro_test_dir(${name} LIBS ${ARG_LIBS})
    if(TARGET ${name})
        add_dependencies(${name} MirlViewer MirlReduce MirlChartPrefs MirlSerialize regsvr
                         program_database project_files)
    endif()
endfunction()

# The targets defined in a folder and the folders below it.
function(veltro_targets_below dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        veltro_targets_below(${sub} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# veltro_check_one_copy(): called once at the end of the top level. A program and the servers it
# loads through CoCreateInstance meet in one process, where each class, type identity and static
# must exist once. So no static library of the tree is linked into a shared library or a server
# module (the library's code would be in both it and its other users), and no source file is
# compiled into two of the binaries that programs and servers are made of. Static libraries are
# for test helpers and the fuzz build.
function(veltro_check_one_copy)
    veltro_targets_below(${CMAKE_SOURCE_DIR} targets)
    set(owner_of_source)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        get_target_property(is_test ${target} VELTRO_TEST)
        if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
            # Keep the compile commands of the former static libraries (and the cache's hits).
            set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
            get_target_property(links ${target} LINK_LIBRARIES)
            foreach(lib ${links})
                if(TARGET ${lib})
                    get_target_property(lib_type ${lib} TYPE)
                    get_target_property(imported ${lib} IMPORTED)
                    if(lib_type STREQUAL "STATIC_LIBRARY" AND NOT imported)
                        message(FATAL_ERROR "${target} links the static library ${lib}: a program "
                                "or server that uses both would hold two copies of its classes "
                                "and statics. Make it add_library(${lib} SHARED ...).")
                    endif()
                endif()
            endforeach()
        endif()
        if(is_test OR NOT (type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY" OR
                           type STREQUAL "EXECUTABLE"))
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        foreach(source ${sources})
            if(NOT source MATCHES "\\.(cpp|cxx|cc|c)$")
                continue()
            endif()
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
            string(MAKE_C_IDENTIFIER "${source}" key)
            if(DEFINED owner_${key})
                message(FATAL_ERROR "${source} is compiled into both ${owner_${key}} and ${target}: "
                        "link the library that holds it instead.")
            endif()
            set(owner_${key} ${target})
        endforeach()
    endforeach()
endfunction()

# veltro_unity_build(): called once at the end of the top level. Every target compiles its files
# together in groups (VELTRO_UNITY), each file in the group its path's hash gives it, so that a file
# added to a target joins one group and leaves every other as it was: what a change brings
# together always involves the files it changed. A target has 2^k groups of VELTRO_UNITY_BATCH to
# twice as many files (one below twice the batch), so the groups are dealt anew only when its count
# of files crosses a power of two. tools/check_unity.py checks every pair of a target's files
# besides (no file-local name twice, no macro left defined that another file names, no header
# without include guard included twice) and fails the configuration with what clashes; the test
# UnityBuildSafe checks again what was edited since. A file that cannot share a unit is left out
# with set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON).
function(veltro_unity_build)
    if(NOT VELTRO_UNITY)
        return()
    endif()
    veltro_targets_below(${CMAKE_SOURCE_DIR} targets)
    set(lines "")
    foreach(target ${targets})
        get_target_property(unity ${target} UNITY_BUILD)
        get_target_property(type ${target} TYPE)
        if(NOT unity OR type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        set(members)
        foreach(source ${sources})
            if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(cpp|cxx|cc|c)$")
                continue()
            endif()
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
            # The build leaves out files with compile settings of their own as well.
            set(alone OFF)
            foreach(property SKIP_UNITY_BUILD_INCLUSION GENERATED COMPILE_OPTIONS
                             COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
                get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
                if(value)
                    set(alone ON)
                endif()
            endforeach()
            if(NOT alone)
                list(APPEND members ${source})
            endif()
        endforeach()
        list(LENGTH members count)
        set(groups 1)
        math(EXPR limit "2 * ${VELTRO_UNITY_BATCH}")
        while(count GREATER_EQUAL limit)
            math(EXPR groups "${groups} * 2")
            math(EXPR limit "${limit} * 2")
        endwhile()
        set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
        foreach(source ${members})
            file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
            string(SHA1 hash "${relative}")
            string(SUBSTRING ${hash} 0 7 hash)
            math(EXPR group "0x${hash} % ${groups}")
            set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                                        PROPERTIES UNITY_GROUP ${group})
            string(APPEND lines "${target}\t${source}\n")
        endforeach()
    endforeach()
    set(list ${CMAKE_BINARY_DIR}/unity_sources.txt)
    file(WRITE ${list}.new "${lines}")
    file(COPY_FILE ${list}.new ${list} ONLY_IF_DIFFERENT)
    file(REMOVE ${list}.new)
    execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/check_unity.py
                            --cache ${CMAKE_BINARY_DIR}/unity_scan.json ${list}
                    RESULT_VARIABLE failed OUTPUT_VARIABLE report ERROR_VARIABLE report)
    if(failed)
        message(FATAL_ERROR "${report}")
    endif()
    if(VELTRO_TESTS)
        add_test(NAME UnityBuildSafe COMMAND ${Python3_EXECUTABLE}
                 ${CMAKE_SOURCE_DIR}/tools/check_unity.py ${list})
    endif()
endfunction()
