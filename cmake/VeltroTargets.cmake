include(GoogleTest)

set(VELTRO_SEPARATE_TEST_FILES com_tests chart_tests chart_qt_tests sheet_tests common_tests
    pkfit_tests mirlreduce_tests fitwindow_tests serialize_index_tests mirlchartprefs_tests
    mirlviewer_tests mirlviewer_modes_tests mirlviewer_toolkit_tests mirlviewer_view_tests
    mirlanalysis_print_tests)

# veltro_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# One GoogleTest executable; CTest runs each of its tests on its own.
function(veltro_test name)
    if(NOT VELTRO_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/platform/testsupport/LeakSuppressions.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} veltro_testsupport GTest::gtest GTest::gtest_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set_target_properties(${name} PROPERTIES BUILD_RPATH "${VELTRO_BIN_DIR}")
    # Test files compile in batches (a shorter build); the executables named in
    # VELTRO_SEPARATE_TEST_FILES keep one file per unit, their files sharing helper names.
    if(NOT name IN_LIST VELTRO_SEPARATE_TEST_FILES)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
    endif()
    set(labels)
    if(ARG_LABELS)
        set(labels LABELS "${ARG_LABELS}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ${labels}
                                    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELTRO_BIN=${VELTRO_BIN_DIR}")
endfunction()

# veltro_inproc_server(<name> STATIC <static-target> SOURCES <entry-point files...>)
# Builds lib<name>.so from a server's static library, exporting only the four COM entry points.
function(veltro_inproc_server name)
    cmake_parse_arguments(ARG "" "STATIC" "SOURCES" ${ARGN})
    add_library(${name} SHARED ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE -Wl,--whole-archive ${ARG_STATIC} -Wl,--no-whole-archive)
    target_link_libraries(${name} PRIVATE veltro_com)
    set_target_properties(${name} PROPERTIES PREFIX "lib")
    target_link_options(${name} PRIVATE -Wl,--no-undefined
                        -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/server.map)
endfunction()

# veltro_test_dir(<name> LIBS <targets...>): one test executable from every tests/*.cpp beside it.
function(veltro_test_dir name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(sources)
        veltro_test(${name} SOURCES ${sources} LIBS ${ARG_LIBS})
    endif()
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
