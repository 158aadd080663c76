# Writes the AppStream metainfo from METAINFO_IN to METAINFO_OUT. The
# homepage (VEMLO_HOMEPAGE_URL) and the screenshots are named only when they
# are published: the screenshots are the PNG files of packaging/screenshots/
# (made by scripts/screenshots), put on the web under
# VEMLO_SCREENSHOT_BASE_URL. Included by packaging/CMakeLists.txt and run by
# the package test as a script (cmake -P).

# file name | caption; the first is the default screenshot
set(VEMLO_SCREENSHOTS
    "page-00-TabSheet1.png|The start page: the student's name, class and task variant"
    "page-15-TabSheet16.png|Task 3: choosing one of three photos"
    "page-20-TabSheet20.png|The finish page with the recorded answers")

set(VEMLO_METAINFO_URLS "")
if(VEMLO_HOMEPAGE_URL)
  string(APPEND VEMLO_METAINFO_URLS "  <url type=\"homepage\">${VEMLO_HOMEPAGE_URL}</url>\n")
endif()
if(VEMLO_SCREENSHOT_BASE_URL)
  string(REGEX REPLACE "/+$" "" _base "${VEMLO_SCREENSHOT_BASE_URL}")
  string(APPEND VEMLO_METAINFO_URLS "  <screenshots>\n")
  set(_type " type=\"default\"")
  foreach(_shot IN LISTS VEMLO_SCREENSHOTS)
    string(REPLACE "|" ";" _parts "${_shot}")
    list(GET _parts 0 _file)
    list(GET _parts 1 _caption)
    string(APPEND VEMLO_METAINFO_URLS
      "    <screenshot${_type}>\n"
      "      <caption>${_caption}</caption>\n"
      "      <image type=\"source\" width=\"819\" height=\"547\">${_base}/${_file}</image>\n"
      "    </screenshot>\n")
    set(_type "")
  endforeach()
  string(APPEND VEMLO_METAINFO_URLS "  </screenshots>\n")
endif()
configure_file(${METAINFO_IN} ${METAINFO_OUT} @ONLY)
