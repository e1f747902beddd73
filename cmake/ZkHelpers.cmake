# Test code is optimized lightly: its units take a fraction of the time at -O1, and what it tests,
# the driver's layers, keeps the build's own level in their libraries. (The test programs'
# precompiled header is built with the same options, as it must be to be used.)
# gcc 12 forgets, for headers read from a precompiled header, that they are system headers: the C
# runtime's inline wmemcpy, inlined into a short wide string's copy in a test, then draws bounds
# warnings about code that is fine (the same units built without the header draw none). Test code
# only; the driver's layers keep every warning.
set(ZK_TEST_CXX_OPTIONS -O1 -Wno-array-bounds -Wno-stringop-overread -Wno-stringop-overflow)

# zk_use_test_pch(<target>)
# The test programs' precompiled header (the system, the standard library and GoogleTest) for a
# target of test code.
function(zk_use_test_pch target)
    target_precompile_headers(${target} REUSE_FROM zk_pch_test)
    target_compile_options(${target} PRIVATE ${ZK_TEST_CXX_OPTIONS})
endfunction()

# zk_add_tests(<name> SOURCES <files...> LIBS <libs...> [FILTER <gtest filter>] [PROPERTIES ...])
# Builds a GoogleTest program and registers each of its cases with ctest (only those the filter
# names, when one is given); discovery and runs go through the wine wrapper, so the build itself
# never starts wine.
function(zk_add_tests name)
    cmake_parse_arguments(ARG "" "FILTER" "SOURCES;LIBS;PROPERTIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} gtest_main gtest)
    zk_use_test_pch(${name})
    set(filter)
    if(ARG_FILTER)
        set(filter TEST_FILTER ${ARG_FILTER})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${filter}
                         PROPERTIES TIMEOUT 120 ${ARG_PROPERTIES})
endfunction()

# zk_add_idl(<target> <idl file>)
# Runs widl for the header, the type library and the GUID definitions. <target> is a static library
# holding the GUIDs whose include path reaches the header; <target>_tlb is the type library's path.
function(zk_add_idl target idl)
    get_filename_component(stem ${idl} NAME_WE)
    set(dir ${CMAKE_BINARY_DIR}/idl)
    file(MAKE_DIRECTORY ${dir})
    set(widl_args -I /usr/include/wine/wine/windows -L /usr/lib/x86_64-linux-gnu/wine/x86_64-windows
                  -I ${CMAKE_SOURCE_DIR} --win64)
    # Each output is written beside its place and copied over only when it changed: an edit that
    # leaves the header as it was (a help string) then rebuilds no C++ unit.
    set(new ${dir}/new)
    add_custom_command(
        OUTPUT ${dir}/${stem}.h ${dir}/${stem}.tlb ${dir}/${stem}_i.c
        BYPRODUCTS ${new}/${stem}.h ${new}/${stem}.tlb ${new}/${stem}_i.c
        COMMAND ${CMAKE_COMMAND} -E make_directory ${new}
        COMMAND ${ZK_WIDL} ${widl_args} -h -o ${new}/${stem}.h ${idl}
        # widl writes a BSTR default as a string literal (BSTR x = L""), which C++ may not bind to a
        # non-const pointer; a null BSTR is the empty string to every COM callee.
        COMMAND sed -i "s/= L\"\"/= nullptr/g" ${new}/${stem}.h
        COMMAND ${ZK_WIDL} ${widl_args} -t -o ${new}/${stem}.tlb ${idl}
        COMMAND ${ZK_WIDL} ${widl_args} -u -o ${new}/${stem}_i.c ${idl}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${new}/${stem}.h ${new}/${stem}.tlb ${new}/${stem}_i.c ${dir}
        DEPENDS ${idl}
        COMMENT "widl ${stem}.idl"
        VERBATIM)
    add_library(${target} STATIC ${dir}/${stem}_i.c ${dir}/${stem}.h)
    target_include_directories(${target} PUBLIC ${dir})
    set(${target}_tlb ${dir}/${stem}.tlb PARENT_SCOPE)
    set_property(GLOBAL PROPERTY ${target}_tlb ${dir}/${stem}.tlb)
endfunction()
