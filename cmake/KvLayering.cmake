# The libraries below the windows ("logic libraries") must not use widgets, so
# that the command line, the benchmarks and the tests of the work can run
# without them. kv_forbid_widgets(target) makes that a build error: every
# header of Qt Widgets, as <QWidget> and as <QtWidgets/QWidget>, is shadowed
# for the target's own sources by a header that stops the compiler.

set(KV_WIDGET_GUARD_DIR ${CMAKE_BINARY_DIR}/widget_guard)

function(kv_make_widget_guard_headers)
    set(widgets_dir "")
    get_target_property(widgets_include_dirs Qt${KV_QT_MAJOR}::Widgets INTERFACE_INCLUDE_DIRECTORIES)
    foreach(dir IN LISTS widgets_include_dirs)
        if(dir MATCHES "/QtWidgets$")
            set(widgets_dir ${dir})
        endif()
    endforeach()
    if(NOT widgets_dir)
        message(FATAL_ERROR "Qt Widgets' header folder was not found in: ${widgets_include_dirs}")
    endif()
    file(GLOB headers LIST_DIRECTORIES false RELATIVE ${widgets_dir} ${widgets_dir}/*)
    file(REMOVE_RECURSE ${KV_WIDGET_GUARD_DIR}/plain ${KV_WIDGET_GUARD_DIR}/module)
    foreach(header IN LISTS headers)
        set(text "#error \"<${header}> is a Qt Widgets header, and this is a logic library: no widgets\"\n")
        file(WRITE ${KV_WIDGET_GUARD_DIR}/plain/${header} "${text}")
        file(WRITE ${KV_WIDGET_GUARD_DIR}/module/QtWidgets/${header} "${text}")
    endforeach()
endfunction()
kv_make_widget_guard_headers()

function(kv_forbid_widgets target)
    # Private: the libraries with windows that link this one may use widgets.
    target_include_directories(${target} BEFORE PRIVATE ${KV_WIDGET_GUARD_DIR}/plain ${KV_WIDGET_GUARD_DIR}/module)
    set_property(GLOBAL APPEND PROPERTY KV_LOGIC_TARGETS ${target})
endfunction()

# CTest checks that the layering holds: a widget header does not compile in any
# logic library, and the given programs load no Qt Widgets.
function(kv_add_layering_checks)
    cmake_parse_arguments(ARG "" "" "PROGRAMS" ${ARGN})
    get_property(logic_targets GLOBAL PROPERTY KV_LOGIC_TARGETS)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        set(check_dir ${KV_WIDGET_GUARD_DIR}/check)
        file(REMOVE_RECURSE ${check_dir})
        # One file of include flags per logic library, as its own sources are compiled.
        foreach(target IN LISTS logic_targets)
            file(GENERATE OUTPUT ${check_dir}/${target}.flags
                 CONTENT "-I$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,\n-I>\n")
        endforeach()
        get_target_property(widgets_include_dirs Qt${KV_QT_MAJOR}::Widgets INTERFACE_INCLUDE_DIRECTORIES)
        string(REPLACE ";" "\n" widgets_dirs "${widgets_include_dirs}")
        file(WRITE ${check_dir}/widgets.dirs "${widgets_dirs}\n")
        add_test(NAME logic_libraries_refuse_widgets
            COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER} -DWORK_DIR=${check_dir}
                    -P ${PROJECT_SOURCE_DIR}/cmake/check_widget_guard.cmake)
        set_tests_properties(logic_libraries_refuse_widgets PROPERTIES LABELS unit)
    endif()
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        set(files "")
        foreach(program IN LISTS ARG_PROGRAMS)
            list(APPEND files $<TARGET_FILE:${program}>)
        endforeach()
        add_test(NAME programs_without_widgets
            COMMAND ${PROJECT_SOURCE_DIR}/scripts/check_no_widgets_linked.sh ${files})
        set_tests_properties(programs_without_widgets PROPERTIES LABELS unit)
    endif()
endfunction()
