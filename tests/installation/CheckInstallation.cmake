# Installs the build in BUILD into a fresh folder under WORK and checks what a user's system gets: the
# files in their places, a desktop entry and AppStream metadata that validate, and a program that runs
# from there without reaching back into the build.
#   cmake -DBUILD=… -DWORK=… -P CheckInstallation.cmake
set(prefix ${WORK}/usr)
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(expected
  bin/corvale
  libexec/corvale/CorvaleCapture
  share/applications/org.corvale.Corvale.desktop
  share/metainfo/org.corvale.Corvale.metainfo.xml
  share/icons/hicolor/scalable/apps/org.corvale.Corvale.svg
  share/icons/hicolor/symbolic/apps/org.corvale.Corvale-symbolic.svg
  share/man/man1/corvale.1
  share/dbus-1/services/org.corvale.Corvale.service
  share/dbus-1/interfaces/org.corvale.Corvale1.xml
  share/bash-completion/completions/corvale
  share/zsh/vendor-completions/_corvale
  share/fish/vendor_completions.d/corvale.fish)
foreach(file IN LISTS expected)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(GLOB libraries RELATIVE ${prefix} ${prefix}/lib*/libCorvaleCore.so.*)
if(NOT libraries)
  message(FATAL_ERROR "not installed: the core library")
endif()

function(expect_success)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status}):\n${output}${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

expect_success(desktop-file-validate ${prefix}/share/applications/org.corvale.Corvale.desktop)
expect_success(appstreamcli validate --no-net --strict ${prefix}/share/metainfo/org.corvale.Corvale.metainfo.xml)

# The desktop starts a DBusActivatable application through the bus: the service of the entry's name
# runs the installed program. desktop-file-validate knows only desktop entries, so the service file,
# a bus format, is checked here against what dbus-daemon reads of it.
file(READ ${prefix}/share/applications/org.corvale.Corvale.desktop entry)
if(NOT entry MATCHES "\nDBusActivatable=true\n")
  message(FATAL_ERROR "the desktop entry is not DBusActivatable:\n${entry}")
endif()
# KWin trusts the program with its window list and its fake input only by the full path of its
# executable.
if(NOT entry MATCHES "\nExec=${prefix}/bin/corvale\n" OR NOT entry MATCHES "\nX-KDE-Wayland-Interfaces=org_kde_plasma_window_management,org_kde_kwin_fake_input\n")
  message(FATAL_ERROR "the desktop entry does not ask KWin for the window list and fake input of the installed program:\n${entry}")
endif()
file(STRINGS ${prefix}/share/dbus-1/services/org.corvale.Corvale.service service)
if(NOT service STREQUAL "[D-BUS Service];Name=org.corvale.Corvale;Exec=${prefix}/bin/corvale")
  message(FATAL_ERROR "the D-Bus service does not start the installed program:\n${service}")
endif()
expect_success(bash -n ${prefix}/share/bash-completion/completions/corvale)

# The installed programs find their libraries beside them, never in the build.
foreach(program bin/corvale libexec/corvale/CorvaleCapture ${libraries})
  expect_success(readelf -d ${prefix}/${program})
  string(FIND "${output}" "${BUILD}" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "${program} looks for libraries in the build:\n${output}")
  endif()
endforeach()
set(ENV{DISPLAY} "")
expect_success(${prefix}/bin/corvale --version)
if(NOT output MATCHES "^corvale [0-9]")
  message(FATAL_ERROR "the installed program answered --version with: ${output}")
endif()
expect_success(ldd ${prefix}/bin/corvale)
string(REGEX MATCH "libCorvaleCore[^\n]*" core "${output}")
string(FIND "${core}" "${prefix}/" found)
if(found EQUAL -1)
  message(FATAL_ERROR "the installed program loads the core library from elsewhere: ${core}")
endif()
file(REMOVE_RECURSE ${WORK})
