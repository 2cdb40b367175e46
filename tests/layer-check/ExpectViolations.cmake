# Runs the layer check on a tree with known violations and fails unless the check fails and names
# every one of them (and nothing that is allowed).
#   cmake -DCHECK=<CheckLayerIncludes.cmake> -DTREE=<folder> -P ExpectViolations.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${TREE} -P ${CHECK}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0)
  message(FATAL_ERROR "The layer check accepted a tree with wrong-way includes:\n${output}")
endif()
string(REGEX REPLACE "[ \t\r\n]+" " " output "${output}")
set(expected
  "CorvaleCore/platform/x11/ReachesUp.cpp: platform must not include CorvaleCore/capture/CaptureDefaults.h"
  "CorvaleCore/capture/SkipsTheFactory.cpp: includes CorvaleCore/platform/x11/X11Pasteboard.h, which only the platform layer may"
  "CorvaleCore/model/TalksToTheServer.cpp: includes Qt (QString)"
  "CorvaleCore/model/TalksToTheServer.cpp: includes XCB (xcb/xcb.h)"
  "CorvaleCore/gadgets: a folder that is no layer"
  "CorvaleCapture/Helper.cpp: CorvaleCapture must not include CorvaleCore/storage/HistoryRepository.h"
  "Corvale/shell/ShowsAWindow.cpp: includes XCB (xcb/xcb.h)"
  "CorvaleCore/capture/TalksToTheCompositor.cpp: includes Wayland (wayland-client.h)"
  "CorvaleCore/capture/TalksToTheCompositor.cpp: includes Wayland (ext-data-control-v1-client-protocol.h)"
  "Corvale/windows/ReachesTheShell.cpp: windows must not include Corvale/shell/AppCoordinator.h (folder shell)"
  "Corvale/look/ReachesUp.h: look must not include Corvale/status/MenuController.h (folder status)"
  "Corvale/gizmos: a folder that is no layer"
  "CorvaleCore/history/ShowsTheMenu.cpp: includes Corvale/status/MenuController.h, which belongs to the tray application"
  "CorvaleCore/history/ShowsTheMenuTest.cpp: includes Corvale/windows/SettingsView.h, which belongs to the tray application")
foreach(violation IN LISTS expected)
  string(FIND "${output}" "${violation}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "The layer check did not report \"${violation}\":\n${output}")
  endif()
endforeach()
foreach(allowed "AllowedTest.cpp" "ReachesUp.cpp: platform must not include CorvaleCore/runtime"
                "PasteboardRegistry.h" "ShowsAWindow.cpp: includes Qt" "Corvale/look/SystemSymbol.h" "Corvale/main.cpp")
  string(FIND "${output}" "${allowed}" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "The layer check reported an allowed include (${allowed}):\n${output}")
  endif()
endforeach()
