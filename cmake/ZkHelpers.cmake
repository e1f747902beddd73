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
# target of test code; in a folder that sets ZK_TEST_PCH (the member folders, the driver core and the
# driver classes), that one (zk_pch_member_test: the same with the member frame). Its files are
# compiled in unity units (zk_group_test_units).
function(zk_use_test_pch target)
    if(NOT ZK_TEST_PCH)
        set(ZK_TEST_PCH zk_pch_test)
    endif()
    target_precompile_headers(${target} REUSE_FROM ${ZK_TEST_PCH})
    target_compile_options(${target} PRIVATE ${ZK_TEST_CXX_OPTIONS})
    zk_group_test_units(${target})
endfunction()

# zk_group_test_units(<target>)
# Every unit that includes GoogleTest and the precompiled header pays about 1.5 s before its first
# line of its own: gcc instantiates, at the end of each unit, the templates the headers' inline code
# names, and a small test file costs 2 to 3 s in all. So the target's test files are compiled four to
# a unit (CMake's unity build), which takes a quarter off the clean build; more would make an edit
# rebuild more of its neighbours. A file that reads a header of the type library's interfaces
# (zk_reads_interfaces) never shares a unit with one that does not, so that an edit of an interface
# rebuilds no file that reads none (such a file in a unit of its own rebuilt slower still, and made
# the clean build a sixth slower: the units' fixed cost outweighs the neighbours spared). Which files
# read one is found when the build is configured.
# So that files joined in one unit never meet, each test file keeps its code in a namespace of its own
# named for its folder and file, zk::test::<folder>_<file without _test> (output/tests/voltage_test.cpp:
# zk::test::output_voltage; trace/tests/trace_paths_test.cpp: zk::test::trace_trace_paths), most of it
# in an anonymous namespace there. A table another file runs is declared in that namespace in its
# header and brought into zk::test with `using`; a rig's functions that its header declares are
# defined in zk::test, its own helpers in its namespace; a class that the code under test names as its
# friend stays where it names it (zk). A macro a test file defines is undefined at the end of that file.
function(zk_group_test_units target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    set(count_interfaces 0)
    set(count_others 0)
    foreach(source ${sources})
        if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.cpp$")
            continue()
        endif()
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${folder})
        zk_reads_interfaces(${path} reads)
        if(reads)
            set(kind interfaces)
        else()
            set(kind others)
        endif()
        math(EXPR unit "${count_${kind}} / 4")
        set_source_files_properties(${path} PROPERTIES UNITY_GROUP ${kind}_${unit})
        math(EXPR count_${kind} "${count_${kind}} + 1")
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# zk_reads_interfaces(<file> <variable>)
# Sets <variable> to whether <file> includes a header of the type library's interfaces
# ("ZelkorACPwr/<interface>.h" or the whole "ZelkorACPwr.h"), itself or through the project's headers
# it includes (found beside it or from the source root). Each header's answer is kept for the run.
function(zk_reads_interfaces file variable)
    get_property(known GLOBAL PROPERTY zk_reads_interfaces:${file} SET)
    if(known)
        get_property(reads GLOBAL PROPERTY zk_reads_interfaces:${file})
        set(${variable} ${reads} PARENT_SCOPE)
        return()
    endif()
    set_property(GLOBAL PROPERTY zk_reads_interfaces:${file} FALSE)  # where an include cycle ends
    get_filename_component(beside ${file} DIRECTORY)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    set(reads FALSE)
    foreach(line ${lines})
        string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" name "${line}")
        if(name MATCHES "^ZelkorACPwr(/I[A-Za-z0-9_]+)?\\.h$")
            set(reads TRUE)
            break()
        endif()
        set(header)
        if(EXISTS ${beside}/${name})
            set(header ${beside}/${name})
        elseif(EXISTS ${CMAKE_SOURCE_DIR}/${name})
            set(header ${CMAKE_SOURCE_DIR}/${name})
        endif()
        if(header)
            get_filename_component(header ${header} ABSOLUTE)
            zk_reads_interfaces(${header} nested)
            if(nested)
                set(reads TRUE)
                break()
            endif()
        endif()
    endforeach()
    set_property(GLOBAL PROPERTY zk_reads_interfaces:${file} ${reads})
    set(${variable} ${reads} PARENT_SCOPE)
endfunction()

# zk_add_tests(<name> SOURCES <files...> LIBS <libs...> [FILTER <gtest patterns>] [SERIAL_LINKS]
#              [PROPERTIES <ctest properties...>] [CASES <gtest patterns> CASE_PROPERTIES <ctest properties...>])
# Builds a GoogleTest program and registers each of its cases with ctest, each with a time limit;
# discovery and runs go through the wine wrapper, so the build itself never starts wine. FILTER
# registers only the cases it names. The cases that CASES selects (patterns joined by ":") get
# CASE_PROPERTIES too: the fixture and the lock of a registration that only they use, so that the
# program's other cases neither wait for that lock nor hold it. A disabled case (DISABLED_) is run
# only by a test command of its own that sets up what it needs, so it is not registered: ctest would
# list it as a test that did not run. Each property takes one value here: discovery splits a list
# into separate words. SERIAL_LINKS runs the program (and its discovery) under
# testsupport/serial_link.py, so that its cases can reach a simulated source through serial ports.
function(zk_add_tests name)
    cmake_parse_arguments(ARG "SERIAL_LINKS" "FILTER" "SOURCES;LIBS;PROPERTIES;CASES;CASE_PROPERTIES" ${ARGN})
    # A value holding a list would be split by discovery, and every property after it silently lost
    # (a lock among them): refuse it here.
    foreach(props ARG_PROPERTIES ARG_CASE_PROPERTIES)
        list(LENGTH ${props} count)
        math(EXPR odd "${count} % 2")
        if(odd)
            message(FATAL_ERROR "zk_add_tests(${name}): each property takes one value (${${props}})")
        endif()
    endforeach()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} gtest_main gtest)
    zk_use_test_pch(${name})
    if(ARG_SERIAL_LINKS)
        set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
            "${ZK_PYTHON3};${CMAKE_SOURCE_DIR}/testsupport/serial_link.py;${ZK_WINEPREFIX};${ZK_WINE_RUN}")
    endif()
    set(only "*")
    if(ARG_FILTER)
        set(only "${ARG_FILTER}")
    endif()
    set(others "${only}-*DISABLED_*")
    if(ARG_CASES)
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                             TEST_FILTER "${ARG_CASES}-*DISABLED_*"
                             PROPERTIES TIMEOUT 120 ${ARG_PROPERTIES} ${ARG_CASE_PROPERTIES})
        set(others "${others}:${ARG_CASES}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "${others}"
                         PROPERTIES TIMEOUT 120 ${ARG_PROPERTIES})
endfunction()

# zk_add_idl(<target> <idl file> [IMPORTS <idl targets...>])
# Runs widl for the header, the type library and the GUID definitions. <target> is a static library
# holding the GUIDs whose include path reaches the header; <target>_tlb is the type library's path.
# IMPORTS names the zk_add_idl targets whose IDL the file imports and whose type library it
# importlib()s: their folders join the include path, their type libraries the library path, and the
# target links their GUIDs. The type library's coclasses then list those libraries' interfaces as
# references (cmake/coclass_references.py; the IDL keeps them out of widl's type-library pass with
# "#ifndef ZK_TYPE_LIBRARY_PASS").
function(zk_add_idl target idl)
    cmake_parse_arguments(ARG "SPLIT" "" "IMPORTS" ${ARGN})
    get_filename_component(stem ${idl} NAME_WE)
    set(dir ${CMAKE_BINARY_DIR}/idl)
    file(MAKE_DIRECTORY ${dir})
    set(widl_args -I /usr/include/wine/wine/windows -L /usr/lib/x86_64-linux-gnu/wine/x86_64-windows
                  -I ${CMAKE_SOURCE_DIR} --win64)
    set(import_files)
    foreach(import ${ARG_IMPORTS})
        get_property(import_idl GLOBAL PROPERTY ${import}_idl)
        get_property(import_tlb GLOBAL PROPERTY ${import}_tlb)
        get_filename_component(import_dir ${import_idl} DIRECTORY)
        list(APPEND widl_args -I ${import_dir})
        list(APPEND import_files ${import_idl} ${import_tlb})
    endforeach()
    if(ARG_IMPORTS)
        list(APPEND widl_args -L ${dir})
    endif()
    # Each output is written beside its place and copied over only when it changed: an edit that
    # leaves the header as it was (a help string) then rebuilds no C++ unit.
    set(new ${dir}/new)
    set(references_step)
    set(references_script)
    if(ARG_IMPORTS)
        set(references_script ${CMAKE_SOURCE_DIR}/cmake/coclass_references.py)
        set(references_step COMMAND ${ZK_PYTHON3} ${references_script} ${idl} ${new}/${stem}.tlb ${dir})
    endif()
    if(ARG_SPLIT)
        # The header split per interface (cmake/split_widl_header.py): a unit includes
        # "<stem>/<interface>.h" for the interfaces it uses, and an edit of one interface rebuilds only
        # the units that include it. The build declares each interface's header from the IDL's list;
        # the split writes that list again when the interfaces change, which configures the build anew.
        set(parts ${dir}/${stem})
        file(STRINGS ${idl} declared REGEX "^[ \t]*interface[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*:")
        list(TRANSFORM declared REPLACE "^[ \t]*interface[ \t]+([A-Za-z0-9_]+).*$" "\\1")
        list(SORT declared)
        set(list_file ${parts}/interfaces.txt)
        list(JOIN declared "\n" listed)
        file(MAKE_DIRECTORY ${parts})
        if(EXISTS ${list_file})
            file(READ ${list_file} previous)
        endif()
        if(NOT "${previous}" STREQUAL "${listed}\n")
            file(WRITE ${list_file} "${listed}\n")
        endif()
        set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
        list(TRANSFORM declared PREPEND ${parts}/)
        list(TRANSFORM declared APPEND .h)
        set(header_outputs ${dir}/${stem}.h ${parts}/types.h ${parts}/classes.h ${declared})
        set(header_step COMMAND ${ZK_PYTHON3} ${CMAKE_SOURCE_DIR}/cmake/split_widl_header.py
                        ${new}/${stem}.h ${parts} ${dir}/${stem}.h ${list_file})
        set(copied ${new}/${stem}.tlb ${new}/${stem}_i.c)
    else()
        set(header_outputs ${dir}/${stem}.h)
        set(header_step)
        set(copied ${new}/${stem}.h ${new}/${stem}.tlb ${new}/${stem}_i.c)
    endif()
    add_custom_command(
        OUTPUT ${header_outputs} ${dir}/${stem}.tlb ${dir}/${stem}_i.c
        BYPRODUCTS ${new}/${stem}.h ${new}/${stem}.tlb ${new}/${stem}_i.c
        COMMAND ${CMAKE_COMMAND} -E make_directory ${new}
        COMMAND ${ZK_WIDL} ${widl_args} -h -o ${new}/${stem}.h ${idl}
        # widl writes a BSTR default as a string literal (BSTR x = L""), which C++ may not bind to a
        # non-const pointer; a null BSTR is the empty string to every COM callee.
        COMMAND sed -i "s/= L\"\"/= nullptr/g" ${new}/${stem}.h
        ${header_step}
        COMMAND ${ZK_WIDL} ${widl_args} -D ZK_TYPE_LIBRARY_PASS -t -o ${new}/${stem}.tlb ${idl}
        ${references_step}
        COMMAND ${ZK_WIDL} ${widl_args} -u -o ${new}/${stem}_i.c ${idl}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${copied} ${dir}
        DEPENDS ${idl} ${import_files} $<$<BOOL:${ARG_SPLIT}>:${CMAKE_SOURCE_DIR}/cmake/split_widl_header.py>
                ${references_script}
        COMMENT "widl ${stem}.idl"
        VERBATIM)
    add_library(${target} STATIC ${dir}/${stem}_i.c ${dir}/${stem}.h)
    target_include_directories(${target} PUBLIC ${dir})
    if(ARG_IMPORTS)
        target_link_libraries(${target} PUBLIC ${ARG_IMPORTS})
    endif()
    set(${target}_tlb ${dir}/${stem}.tlb PARENT_SCOPE)
    set_property(GLOBAL PROPERTY ${target}_tlb ${dir}/${stem}.tlb)
    set_property(GLOBAL PROPERTY ${target}_idl ${idl})
endfunction()
