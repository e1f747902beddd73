# The driver's public C interface from its one table (ivic/c_api.table), made when the build is
# configured (and again whenever the table, the types, the COM export list or the two IDL files change):
#   ${ZK_C_API_DIR}/ZelkorACPwr.h      the C header for C clients (add ZK_C_API_DIR to their path), with
#                                      a constant for each enumerator of the driver's and the IviACPwr
#                                      class's IDL (module/ZelkorACPwr.idl, ivitypelibs/IviACPwrTypeLib.idl);
#   ${ZK_C_API_DIR}/ZelkorACPwr.def    the DLL's export list: module/ZelkorACPwr.def's COM entry points
#                                      and the table's functions;
#   ${ZK_C_API_DIR}/status_rows.inc    the C layer's status texts;
#   ${ZK_C_API_DIR}/functions_*.cpp    the routed functions, one unit per family of interfaces;
#   ${ZK_C_API_DIR}/attributes_*.cpp   the C layer's attribute map from ivic/attributes.table (whose ids
#                                      the header carries as constants), one unit per family, and
#   ${ZK_C_API_DIR}/attribute_families.inc their list;
#   ${ZK_C_API_DIR}/value_rows.inc     the enumeration values' constants with their enumerators, for the
#                                      test that checks them against the type libraries.
# The header has the name of the type library's widl header (build/idl/ZelkorACPwr.h): the two live in
# separate folders, and the C layer includes this one as "c_api/ZelkorACPwr.h".
set(ZK_C_API_DIR ${CMAKE_BINARY_DIR}/c_api)
set(zk_c_api_inputs ${CMAKE_SOURCE_DIR}/ivic/c_api.table ${CMAKE_SOURCE_DIR}/ivic/make_c_api.py
                    ${CMAKE_SOURCE_DIR}/ivicshared/vi_types.h ${CMAKE_SOURCE_DIR}/module/ZelkorACPwr.def
                    ${CMAKE_SOURCE_DIR}/ivic/attributes.table ${CMAKE_SOURCE_DIR}/ivic/make_attributes.py
                    ${CMAKE_SOURCE_DIR}/ivic/idl_values.py ${CMAKE_SOURCE_DIR}/module/ZelkorACPwr.idl
                    ${CMAKE_SOURCE_DIR}/ivitypelibs/IviACPwrTypeLib.idl)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zk_c_api_inputs})
file(MAKE_DIRECTORY ${ZK_C_API_DIR})
find_program(ZK_PYTHON3 python3 REQUIRED)
execute_process(COMMAND ${ZK_PYTHON3} ${CMAKE_SOURCE_DIR}/ivic/make_c_api.py ${CMAKE_SOURCE_DIR}/ivic/c_api.table
                        ${CMAKE_SOURCE_DIR}/ivicshared/vi_types.h ${CMAKE_SOURCE_DIR}/module/ZelkorACPwr.def
                        ${CMAKE_SOURCE_DIR}/module/ZelkorACPwr.idl ${CMAKE_SOURCE_DIR}/ivitypelibs/IviACPwrTypeLib.idl
                        ${ZK_C_API_DIR}/ZelkorACPwr.h ${ZK_C_API_DIR}/ZelkorACPwr.def ${ZK_C_API_DIR}/status_rows.inc
                RESULT_VARIABLE zk_c_api_result)
if(NOT zk_c_api_result EQUAL 0)
    message(FATAL_ERROR "make_c_api.py failed on ivic/c_api.table or the IDL's enumerations")
endif()
execute_process(COMMAND ${ZK_PYTHON3} ${CMAKE_SOURCE_DIR}/ivic/make_attributes.py ${CMAKE_SOURCE_DIR}/ivic/attributes.table
                        ${ZK_C_API_DIR}/attribute_families.inc
                RESULT_VARIABLE zk_attributes_result)
if(NOT zk_attributes_result EQUAL 0)
    message(FATAL_ERROR "make_attributes.py failed on ivic/attributes.table")
endif()
