# Installed like a desktop application: the document type's handler after `cmake --install`, the
# window's class and app id, and the Debian package of `make package`.
set(QUORVANE_DESKTOP_FILE ${CMAKE_SOURCE_DIR}/data/applications/korrin.quorvane.desktop)
add_test(NAME e2e-desktop-install
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/desktop/install-test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(e2e-desktop-install PROPERTIES LABELS e2e TIMEOUT 120)
add_test(NAME e2e-desktop-identity-x11
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/desktop/identity.py
                 $<TARGET_FILE:quorvane> ${QUORVANE_DESKTOP_FILE})
add_test(NAME e2e-desktop-identity-wayland
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-wayland --debug python3 ${CMAKE_SOURCE_DIR}/tests/e2e/desktop/identity.py
                 $<TARGET_FILE:quorvane> ${QUORVANE_DESKTOP_FILE})
set_tests_properties(e2e-desktop-identity-x11 e2e-desktop-identity-wayland PROPERTIES LABELS e2e TIMEOUT 300)
add_test(NAME e2e-package-deb
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-wayland bash ${CMAKE_SOURCE_DIR}/tests/e2e/package/package-test.sh
                 ${CMAKE_BINARY_DIR} $<TARGET_FILE:quicklook-e2e-probe>)
set_tests_properties(e2e-package-deb PROPERTIES LABELS "e2e;package" TIMEOUT 300)

# A display without a seat (weston headless) and one with (Xvfb): GDK's missing-seat assertions
# stay out of the log and the web process's module is named only where there is no seat, never for
# applications opened from here.
add_executable(seatless-probe ${CMAKE_SOURCE_DIR}/tests/e2e/desktop/SeatlessProbe.cpp ${CMAKE_SOURCE_DIR}/src/platform/gtk/GtkSeatless.cpp)
target_include_directories(seatless-probe PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(seatless-probe PRIVATE PkgConfig::WEBKIT)
add_test(NAME e2e-desktop-seatless-wayland
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-wayland bash ${CMAKE_SOURCE_DIR}/tests/e2e/desktop/seatless-test.sh
                 $<TARGET_FILE:seatless-probe> $<TARGET_FILE:quorvane-seatless>)
add_test(NAME e2e-desktop-seatless-x11
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display bash ${CMAKE_SOURCE_DIR}/tests/e2e/desktop/seatless-test.sh
                 $<TARGET_FILE:seatless-probe> $<TARGET_FILE:quorvane-seatless>)
set_tests_properties(e2e-desktop-seatless-wayland e2e-desktop-seatless-x11 PROPERTIES LABELS "e2e;wayland" TIMEOUT 120)

# The command line answers --help and --version, and refuses an unknown option, with no display.
add_test(NAME e2e-desktop-command-line
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/desktop/command-line-test.sh $<TARGET_FILE:quorvane>)
set_tests_properties(e2e-desktop-command-line PROPERTIES LABELS e2e TIMEOUT 60)

# Pointer moves from the X server reach a window at once, not at the frame clock's next flush.
find_package(X11 REQUIRED)
add_executable(pointer-motion-probe ${CMAKE_SOURCE_DIR}/tests/e2e/desktop/PointerMotionProbe.cpp
                                    ${CMAKE_SOURCE_DIR}/src/platform/gtk/GtkPointerMotion.cpp)
target_include_directories(pointer-motion-probe PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(pointer-motion-probe PRIVATE PkgConfig::WEBKIT X11::X11 X11::Xtst)
add_test(NAME e2e-desktop-pointer-motion-x11
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display $<TARGET_FILE:pointer-motion-probe>)
set_tests_properties(e2e-desktop-pointer-motion-x11 PROPERTIES LABELS e2e TIMEOUT 60)
