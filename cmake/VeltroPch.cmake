# Precompiled headers: the standard library, Qt Widgets and GoogleTest, compiled once for each kind
# of unit and reused by every target (VELTRO_PCH). veltro_precompile_headers(), called once at the
# end of the top level, gives each target the header of its kind, so a target added anywhere gets
# one without a line of its own.
#
# GCC uses a precompiled header only in a unit compiled with the options it was made with, so the
# kinds follow the options: code for shared libraries (-fPIC) or programs (-fPIE), with or without
# Qt, with or without GoogleTest. A target whose options differ otherwise (or a source with
# options of its own, which the unity build leaves alone as well) gets none:
# set_target_properties(<target> PROPERTIES DISABLE_PRECOMPILE_HEADERS ON), or the source property
# SKIP_PRECOMPILE_HEADERS. A header that no longer fits fails the build (-Winvalid-pch with
# -Werror), it never builds silently without.

set(VELTRO_PCH_STD <algorithm> <array> <atomic> <cerrno> <charconv> <chrono> <cmath> <cstddef>
    <cstdint> <cstdio> <cstdlib> <cstring> <deque> <exception> <filesystem> <fstream> <functional>
    <initializer_list> <iterator> <limits> <map> <memory> <mutex> <new> <numeric> <optional> <set>
    <span> <sstream> <stdexcept> <string> <string_view> <system_error> <thread> <type_traits>
    <unordered_map> <utility> <vector>)
set(VELTRO_PCH_QT <QAction> <QApplication> <QCheckBox> <QComboBox> <QCoreApplication> <QDialog>
    <QDialogButtonBox> <QEvent> <QFileInfo> <QFontMetrics> <QGridLayout> <QGroupBox>
    <QGuiApplication> <QHBoxLayout> <QHeaderView> <QImage> <QKeyEvent> <QLabel> <QLineEdit>
    <QListWidget> <QMenu> <QMouseEvent> <QPainter> <QPlainTextEdit> <QPointer> <QPushButton>
    <QRadioButton> <QScreen> <QScrollBar> <QSplitter> <QString> <QStyle> <QTabWidget>
    <QTableWidget> <QThread> <QTimer> <QTreeWidget> <QVBoxLayout> <QWidget>)
set(VELTRO_PCH_TEST <gmock/gmock.h> <gtest/gtest.h>)

# The host of one kind: an object library of one empty unit that makes the header.
function(veltro_pch_host name program qt test)
    add_library(${name} OBJECT EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/PchHost.cpp)
    set(headers ${VELTRO_PCH_STD})
    if(qt)
        target_link_libraries(${name} PRIVATE Qt6::Widgets)
        list(APPEND headers ${VELTRO_PCH_QT})
    endif()
    if(test)
        target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock)
        list(APPEND headers ${VELTRO_PCH_TEST})
    endif()
    if(program)
        # What a program's units are compiled with (POSITION_INDEPENDENT_CODE gives -fPIE there).
        set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF UNITY_BUILD OFF)
        target_compile_options(${name} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    endif()
    set_target_properties(${name} PROPERTIES VELTRO_PCH_HOST ON UNITY_BUILD OFF)
    target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# Whether a target reaches the library `wanted` through what it links, at any depth.
function(veltro_links_to target wanted out)
    set(seen)
    set(queue ${target})
    set(found OFF)
    while(queue)
        list(POP_FRONT queue current)
        if(current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        if(current STREQUAL wanted)
            set(found ON)
            break()
        endif()
        if(NOT TARGET ${current})
            continue()
        endif()
        get_target_property(alias ${current} ALIASED_TARGET)
        if(alias)
            list(APPEND queue ${alias})
        endif()
        get_target_property(type ${current} TYPE)
        set(links)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${current} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND links ${interface})
        endif()
        foreach(link ${links})
            # $<LINK_ONLY:x> and other wrappers of a name
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            if(NOT link MATCHES "^\\$<" AND TARGET ${link})
                list(APPEND queue ${link})
            endif()
        endforeach()
    endwhile()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

function(veltro_precompile_headers)
    if(NOT VELTRO_PCH)
        return()
    endif()
    veltro_targets_below(${CMAKE_SOURCE_DIR} targets)
    get_directory_property(base_options DIRECTORY ${CMAKE_SOURCE_DIR} COMPILE_OPTIONS)
    set(hosts)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        get_target_property(host ${target} VELTRO_PCH_HOST)
        get_target_property(disabled ${target} DISABLE_PRECOMPILE_HEADERS)
        get_target_property(own ${target} PRECOMPILE_HEADERS)
        get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
        if(host OR disabled OR own OR reused OR NOT type MATCHES
           "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        # A target compiled with options of its own (beyond its folder's) gets none.
        get_target_property(options ${target} COMPILE_OPTIONS)
        get_directory_property(folder_options DIRECTORY ${source_dir} COMPILE_OPTIONS)
        if(NOT "${options}" STREQUAL "${folder_options}" OR
           NOT "${folder_options}" STREQUAL "${base_options}" OR
           NOT sources MATCHES "\\.(cpp|cc|cxx)(;|$)")
            continue()
        endif()
        # So does a source compiled with options of its own.
        foreach(source ${sources})
            if(source MATCHES "\\$<")
                continue()
            endif()
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
            foreach(property COMPILE_OPTIONS COMPILE_FLAGS)
                get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
                if(value)
                    set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
                endif()
            endforeach()
        endforeach()
        # Qt's headers depend on which of its modules a unit uses: a header for Qt Widgets, none for
        # the few units that use Qt Core alone.
        veltro_links_to(${target} Qt6::Widgets qt)
        veltro_links_to(${target} Qt6::Core qt_core)
        if(qt_core AND NOT qt)
            continue()
        endif()
        veltro_links_to(${target} GTest::gtest test)
        set(kind lib)
        if(type STREQUAL "EXECUTABLE")
            set(kind exe)
        endif()
        if(qt)
            string(APPEND kind _qt)
        endif()
        if(test)
            string(APPEND kind _test)
        endif()
        if(NOT kind IN_LIST hosts)
            list(APPEND hosts ${kind})
            set(program OFF)
            if(type STREQUAL "EXECUTABLE")
                set(program ON)
            endif()
            veltro_pch_host(veltro_pch_${kind} ${program} "${qt}" "${test}")
        endif()
        target_precompile_headers(${target} REUSE_FROM veltro_pch_${kind})
    endforeach()
endfunction()
