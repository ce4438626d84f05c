# Builds the user guide, one self-contained HTML page, from the guide's text, its style and
# the program's icon: cmake -DSOURCE_DIR=<docs/pomoc> -DICON=<svg> -DVERSION=<x.y.z.w>
#   -DOUTPUT=<file> -P build_guide.cmake
foreach(var SOURCE_DIR ICON VERSION OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_guide.cmake needs -D${var}=...")
  endif()
endforeach()
file(READ "${SOURCE_DIR}/pomoc.html" BODY)
file(READ "${SOURCE_DIR}/pomoc.css" STYLE)
file(READ "${ICON}" ICON)
# The icon goes inline, without its XML declaration, so the page needs no other file.
string(REGEX REPLACE "<\\?xml[^>]*\\?>[ \t\r\n]*" "" ICON "${ICON}")
configure_file("${SOURCE_DIR}/szablon.html.in" "${OUTPUT}" @ONLY)
