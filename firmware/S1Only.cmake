# cmake -DIN=file.s19 -DOUT=file.SX -P S1Only.cmake
# Keeps the S1 records of IN (the host downloads nothing else) and writes
# them to OUT, one a line with LF line ends.
file(STRINGS ${IN} lines REGEX "^S1" NO_HEX_CONVERSION)
if(NOT lines)
  message(FATAL_ERROR "${IN} holds no S1 record")
endif()
list(JOIN lines "\n" text)
file(WRITE ${OUT} "${text}\n")
