# Folder where every bus service of the build gets its activation file; the test
# bus and the README's run script point dbus-daemon at it.
set(TRACELET_SERVICE_DIR "${CMAKE_BINARY_DIR}/dbus-services")
file(MAKE_DIRECTORY "${TRACELET_SERVICE_DIR}")

# tracelet_bus_service(<target> <bus name>)
# Writes the D-Bus activation file that starts <target> when <bus name> is first called.
function(tracelet_bus_service target busname)
  file(GENERATE OUTPUT "${TRACELET_SERVICE_DIR}/${busname}.service"
       CONTENT "[D-BUS Service]\nName=${busname}\nExec=$<TARGET_FILE:${target}>\n")
endfunction()

# tracelet_add_test(<name> SOURCES <files...> LIBS <libs...>)
# A Qt Test program registered with CTest; it runs on the offscreen platform and
# knows where the build's bus services are.
function(tracelet_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TRACELET_SERVICE_DIR=${TRACELET_SERVICE_DIR}")
endfunction()
