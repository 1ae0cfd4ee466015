# The input side of the X11 backend: key hook, synthetic keyboard, layouts and
# key translation.
set(QZ_X11_INPUT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AutorepeatGuard.cpp ${CMAKE_CURRENT_LIST_DIR}/AutorepeatGuard.h
  ${CMAKE_CURRENT_LIST_DIR}/DeviceGrabBatch.cpp ${CMAKE_CURRENT_LIST_DIR}/DeviceGrabBatch.h
  ${CMAKE_CURRENT_LIST_DIR}/XKeycodes.h
  ${CMAKE_CURRENT_LIST_DIR}/KeyHold.cpp ${CMAKE_CURRENT_LIST_DIR}/KeyHold.h
  ${CMAKE_CURRENT_LIST_DIR}/ServerKeyboardQuery.cpp ${CMAKE_CURRENT_LIST_DIR}/ServerKeyboardQuery.h
  ${CMAKE_CURRENT_LIST_DIR}/SyntheticLedger.cpp ${CMAKE_CURRENT_LIST_DIR}/SyntheticLedger.h
  ${CMAKE_CURRENT_LIST_DIR}/X11Display.cpp ${CMAKE_CURRENT_LIST_DIR}/X11Display.h
  ${CMAKE_CURRENT_LIST_DIR}/X11ErrorTrap.cpp ${CMAKE_CURRENT_LIST_DIR}/X11ErrorTrap.h
  ${CMAKE_CURRENT_LIST_DIR}/X11InputDevices.cpp ${CMAKE_CURRENT_LIST_DIR}/X11InputDevices.h
  ${CMAKE_CURRENT_LIST_DIR}/X11InputHook.cpp ${CMAKE_CURRENT_LIST_DIR}/X11InputHook.h
  ${CMAKE_CURRENT_LIST_DIR}/X11InputSources.cpp ${CMAKE_CURRENT_LIST_DIR}/X11InputSources.h
  ${CMAKE_CURRENT_LIST_DIR}/X11KeyGrabs.cpp ${CMAKE_CURRENT_LIST_DIR}/X11KeyGrabs.h
  ${CMAKE_CURRENT_LIST_DIR}/X11Session.cpp ${CMAKE_CURRENT_LIST_DIR}/X11Session.h
  ${CMAKE_CURRENT_LIST_DIR}/X11SessionListener.h
  ${CMAKE_CURRENT_LIST_DIR}/X11SyntheticKeyboard.cpp ${CMAKE_CURRENT_LIST_DIR}/X11SyntheticKeyboard.h
  ${CMAKE_CURRENT_LIST_DIR}/XcbReply.h
  ${CMAKE_CURRENT_LIST_DIR}/XkbCharacterKeys.cpp ${CMAKE_CURRENT_LIST_DIR}/XkbCharacterKeys.h
  ${CMAKE_CURRENT_LIST_DIR}/XkbCompose.cpp ${CMAKE_CURRENT_LIST_DIR}/XkbCompose.h
  ${CMAKE_CURRENT_LIST_DIR}/XkbHandles.cpp ${CMAKE_CURRENT_LIST_DIR}/XkbHandles.h
  ${CMAKE_CURRENT_LIST_DIR}/XkbKeyTranslator.cpp ${CMAKE_CURRENT_LIST_DIR}/XkbKeyTranslator.h
  ${CMAKE_CURRENT_LIST_DIR}/XkbLayouts.cpp ${CMAKE_CURRENT_LIST_DIR}/XkbLayouts.h
  ${CMAKE_CURRENT_LIST_DIR}/XkbRulesNames.cpp ${CMAKE_CURRENT_LIST_DIR}/XkbRulesNames.h
  ${CMAKE_CURRENT_LIST_DIR}/XkbServerKeymap.cpp ${CMAKE_CURRENT_LIST_DIR}/XkbServerKeymap.h
  ${CMAKE_CURRENT_LIST_DIR}/XkbTypedText.cpp ${CMAKE_CURRENT_LIST_DIR}/XkbTypedText.h
)

