# cmake -DIN=file.s19 -DOUT=file.SX -P S1Only.cmake
# Keeps the S1 records of IN's RAM image (the host downloads nothing else;
# the table of delay places from $4000 on is left out) and writes them to
# OUT, one a line with LF line ends.
include(${CMAKE_CURRENT_LIST_DIR}/SplitPlaces.cmake)
file(STRINGS ${IN} lines REGEX "^S1" NO_HEX_CONVERSION)
split_places("${lines}" lines places)
if(NOT lines)
  message(FATAL_ERROR "${IN} holds no S1 record")
endif()
list(JOIN lines "\n" text)
file(WRITE ${OUT} "${text}\n")
