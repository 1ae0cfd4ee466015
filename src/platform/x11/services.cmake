# The desktop services: frontmost application, accessibility (AT-SPI on its own
# thread), the PRIMARY selection, foreign keyboard grabs, sounds.
set(QZ_X11_SERVICES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/X11WorkspaceDisplay.cpp ${CMAKE_CURRENT_LIST_DIR}/X11WorkspaceDisplay.h
  ${CMAKE_CURRENT_LIST_DIR}/X11WorkspaceWindows.cpp ${CMAKE_CURRENT_LIST_DIR}/X11WorkspaceWindows.h
  ${CMAKE_CURRENT_LIST_DIR}/X11Workspace.cpp ${CMAKE_CURRENT_LIST_DIR}/X11Workspace.h
  ${CMAKE_CURRENT_LIST_DIR}/ForeignGrabDetector.cpp ${CMAKE_CURRENT_LIST_DIR}/ForeignGrabDetector.h
  ${CMAKE_CURRENT_LIST_DIR}/X11SelectionTransfer.cpp ${CMAKE_CURRENT_LIST_DIR}/X11SelectionTransfer.h
  ${CMAKE_CURRENT_LIST_DIR}/X11Selection.cpp ${CMAKE_CURRENT_LIST_DIR}/X11Selection.h
  ${CMAKE_CURRENT_LIST_DIR}/AtSpiHandles.h
  ${CMAKE_CURRENT_LIST_DIR}/AtSpiRoles.cpp ${CMAKE_CURRENT_LIST_DIR}/AtSpiRoles.h
  ${CMAKE_CURRENT_LIST_DIR}/AtSpiWarnings.cpp ${CMAKE_CURRENT_LIST_DIR}/AtSpiWarnings.h
  ${CMAKE_CURRENT_LIST_DIR}/AtSpiThread.cpp ${CMAKE_CURRENT_LIST_DIR}/AtSpiThread.h
  ${CMAKE_CURRENT_LIST_DIR}/AtSpiFocusTracker.cpp ${CMAKE_CURRENT_LIST_DIR}/AtSpiFocusTracker.h
  ${CMAKE_CURRENT_LIST_DIR}/AtSpiJoinWatch.cpp ${CMAKE_CURRENT_LIST_DIR}/AtSpiJoinWatch.h
  ${CMAKE_CURRENT_LIST_DIR}/AtSpiAccessibility.cpp ${CMAKE_CURRENT_LIST_DIR}/AtSpiAccessibility.h
  ${CMAKE_CURRENT_LIST_DIR}/AccessibilitySwitch.cpp ${CMAKE_CURRENT_LIST_DIR}/AccessibilitySwitch.h
  ${CMAKE_CURRENT_LIST_DIR}/SoundPlayer.cpp ${CMAKE_CURRENT_LIST_DIR}/SoundPlayer.h
)
