# cmake -DIN=checked.asm -DOUT=checked-rows.asm -P RowsOnly.cmake
# Writes the part of the checked loader that fits into RAM: FULL = 0
# leaves out the classic $04 and the verify frame.
file(READ ${IN} text)
string(REPLACE "\nFULL    = 1 " "\nFULL    = 0 " rows "${text}")
if(rows STREQUAL text)
  message(FATAL_ERROR "${IN} does not set FULL")
endif()
file(WRITE ${OUT} "${rows}")
