# `make package`: one Debian package that installs everything into /usr. Its
# library dependencies are read from the programs (dpkg-shlibdeps). The MIME,
# desktop and icon caches are the desktop's business: shared-mime-info,
# desktop-file-utils and the icon theme's cache tool each have a file trigger
# on the folders these files go into, so the package carries no maintainer
# scripts of its own.
set(CPACK_GENERATOR DEB)
# Packaging installs what is built; it never starts a build of the whole tree (tests included).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "Korrin")
set(CPACK_PACKAGE_CONTACT "Quorvane for Linux <linux@quorvane.example>")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "3D modeller with documents, thumbnails and previews
Quorvane is a desktop home for the Quorvane 3D modelling page. It keeps scenes
as .quorvane documents, and the file manager shows the pictures embedded in
them as thumbnails and previews.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Staging goes through DESTDIR, so the install's own cache refresh stays out of the package.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Content types of documents and exports come from the MIME database.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "shared-mime-info")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, hicolor-icon-theme")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
