# cmake -DCLASSIC=classic.SX -DCHECKED=checked.s19 -DOUT=file.SX -P TwoImages.cmake
# Writes a loader file with two RAM images: the classic loader's S1 records
# as they are, then the checked loader's S1 records as S2 records at
# $01xxxx (RAM address xxxx), then an S9 record. A host that reads S1
# records only sees the classic loader alone.
file(STRINGS ${CLASSIC} classic REGEX "^S1" NO_HEX_CONVERSION)
file(STRINGS ${CHECKED} checked REGEX "^S1" NO_HEX_CONVERSION)
if(NOT classic OR NOT checked)
  message(FATAL_ERROR "${CLASSIC} or ${CHECKED} holds no S1 record")
endif()
set(lines ${classic})
foreach(record IN LISTS checked)
  string(LENGTH "${record}" length)
  string(SUBSTRING "${record}" 2 2 count)
  math(EXPR last "${length} - 2")
  math(EXPR middle "${length} - 6")
  string(SUBSTRING "${record}" 4 ${middle} addressAndData)
  string(SUBSTRING "${record}" ${last} 2 sum)
  # One byte more in the count and the $01 in front of the address: the
  # sum of the bytes grows by 2, the checksum (its complement) falls by 2.
  math(EXPR count "0x${count} + 1" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR sum "(0x${sum} + 254) % 256" OUTPUT_FORMAT HEXADECIMAL)
  foreach(v IN ITEMS count sum)
    string(REPLACE "0x" "" ${v} "${${v}}")
    string(TOUPPER "${${v}}" ${v})
    string(LENGTH "${${v}}" n)
    if(n EQUAL 1)
      set(${v} "0${${v}}")
    endif()
  endforeach()
  list(APPEND lines "S2${count}01${addressAndData}${sum}")
endforeach()
list(APPEND lines "S9030000FC")
list(JOIN lines "\n" text)
file(WRITE ${OUT} "${text}\n")
