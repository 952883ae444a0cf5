# The project's compile settings, carried by interface targets that every
# library, program and tool links PRIVATE:
#   KvCompileWarnings  warnings as errors are found, Qt's calls deprecated
#                      up to 5.15 left out (Qt 6 has none of them),
#                      and for MSVC the source charset (the sources hold
#                      Chinese text in UTF-8 without a BOM) and standard
#                      conformance;
#   KvBuildSettings    those plus Qt's switches that forbid implicit
#                      conversions between 8-bit strings and QString (and
#                      from QString to QUrl), so that every text says how it
#                      is encoded.
# Tests and benchmarks link KvCompileWarnings: their many fixture texts stay
# plain literals.
add_library(KvCompileWarnings INTERFACE)
if(MSVC)
    target_compile_options(KvCompileWarnings INTERFACE /W4 /utf-8 $<$<COMPILE_LANGUAGE:CXX>:/permissive->)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(KvCompileWarnings INTERFACE -Wall -Wextra)
endif()
target_compile_definitions(KvCompileWarnings INTERFACE QT_DISABLE_DEPRECATED_BEFORE=0x050F00)

add_library(KvBuildSettings INTERFACE)
target_link_libraries(KvBuildSettings INTERFACE KvCompileWarnings)
target_compile_definitions(KvBuildSettings INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING)

# Fails the configuration when a target that compiles code links neither, so
# that a new target cannot lose the warnings unnoticed.
function(kv_check_build_settings directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            get_target_property(libraries ${target} LINK_LIBRARIES)
            if(NOT "KvCompileWarnings" IN_LIST libraries AND NOT "KvBuildSettings" IN_LIST libraries)
                message(FATAL_ERROR "${target} (${directory}) links neither KvBuildSettings nor KvCompileWarnings")
            endif()
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        kv_check_build_settings(${subdirectory})
    endforeach()
endfunction()
